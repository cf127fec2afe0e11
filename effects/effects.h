// effects/: the nine effects, the wireframe machinery they share, the sphere model and the tunnel's gather.
//
// The nine effects of the show, in the order the sequence runs them. Each
// builds its own tables or model, runs its frames and returns, leaving its
// last picture on the screen.
#pragma once

void RunPlasma();
void RunCube();
void RunWobblingSphere();
void RunTunnel();
void RunTumblingSphere();
void RunFacetedSphere();
void RunTrailingSphere();
void RunGrowingSphere();
void RunStarSphere();
