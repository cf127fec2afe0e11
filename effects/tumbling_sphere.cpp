// The 112-vertex sphere again, turning by true rotations and drifting toward
// the top left.
#include "effects/effects.h"
#include "effects/sphere_grid.h"
#include "effects/wireframe_effects.h"

Wireframe TumblingSphereWireframe() {
  SphereGrid grid = BuildSphereGrid(8, 14, 7, 1);
  ColourEdgesByIndex(grid.edges);
  return {
      .name = "tumbling",
      .frameCount = 500,
      .vertices = std::move(grid.vertices),
      .edges = std::move(grid.edges),
      .view = {.stepX = 1, .stepY = 2, .stepZ = 3, .scale = 170, .distance = 2200, .centreX = 310, .centreY = 190},
      .update = [](ObjectView& view) { MoveCentre(view, -1); },
  };
}

void RunTumblingSphere() {
  Wireframe sphere = TumblingSphereWireframe();
  RunWireframe(sphere);
}
