// The 112-vertex sphere climbing toward the top left without erasing its
// lines: each frame blanks only the last positions of its upper seven rings,
// so it paints a trail. Its cosZ is of twice the z angle.
#include "effects/effects.h"
#include "effects/sphere_grid.h"
#include "effects/wireframe_effects.h"

Wireframe TrailingSphereWireframe() {
  SphereGrid grid = BuildSphereGrid(8, 14, 7, 1);
  ColourEdgesByIndex(grid.edges);
  return {
      .name = "trailing",
      .frameCount = 500,
      .vertices = std::move(grid.vertices),
      .edges = std::move(grid.edges),
      .view = {.stepX = 1,
               .stepY = 1,
               .stepZ = 1,
               .cosZArgument = {.factor = 2.0L},
               .scale = 170,
               .distance = 2200,
               .centreX = 14,
               .centreY = 0},
      .update = [](ObjectView& view) { MoveCentre(view, -1); },
      .erase = {.kind = ErasePass::kPixelAtFirstVertex, .firstEdge = 1},
  };
}

void RunTrailingSphere() {
  Wireframe sphere = TrailingSphereWireframe();
  RunWireframe(sphere);
}
