// A 112-vertex sphere, edge e in colour e, drifting toward the bottom right;
// its cosZ belongs to a larger angle than its sinZ, so it shrinks and swells.
#include "effects/effects.h"
#include "effects/sphere_grid.h"
#include "effects/wireframe_effects.h"

Wireframe WobblingSphereWireframe() {
  SphereGrid grid = BuildSphereGrid(8, 14, 7, 1);
  ColourEdgesByIndex(grid.edges);
  return {
      .name = "wobbling",
      .frameCount = 500,
      .vertices = std::move(grid.vertices),
      .edges = std::move(grid.edges),
      .view = {.stepX = 1,
               .stepY = 2,
               .stepZ = 3,
               .cosZArgument = {.divisor = 170.0L},
               .scale = 170,
               .distance = 2200,
               .centreX = 2,
               .centreY = 3},
      .update = [](ObjectView& view) { MoveCentre(view, +1); },
  };
}

void RunWobblingSphere() {
  Wireframe sphere = WobblingSphereWireframe();
  RunWireframe(sphere);
}
