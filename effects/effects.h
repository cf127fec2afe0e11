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
