// A fine 312-vertex sphere that grows from a dot as its projection scale
// rises by one per frame, drifting toward the bottom right and blanking only
// the last positions of its vertices, so it leaves a widening trail.
#include "effects/effects.h"
#include "effects/sphere_grid.h"
#include "effects/wireframe_effects.h"

Wireframe GrowingSphereWireframe() {
  SphereGrid grid = BuildSphereGrid(13, 24, 12, 1);
  ColourEdgesByIndex(grid.edges);
  return {
      .name = "growing",
      .frameCount = 500,
      .vertices = std::move(grid.vertices),
      .edges = std::move(grid.edges),
      // Starts so that the last, largest frame is centred on the screen.
      .view = {.stepX = 1, .stepY = 2, .stepZ = 3, .scale = 10, .distance = 2300, .centreX = -340, .centreY = -400},
      .update =
          [](ObjectView& view) {
            MoveCentre(view, +1);
            ++view.scale;
            if (view.scale < 12) {
              ++view.scale;
            }
          },
      .erase = {.kind = ErasePass::kPixelAtSecondVertex},
  };
}

void RunGrowingSphere() {
  Wireframe sphere = GrowingSphereWireframe();
  RunWireframe(sphere);
}
