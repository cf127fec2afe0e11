// The sphere grid with its polar angle stepping 4pi/7 per ring: seven
// heptagram meridians in a cage of three hoops. Its cosZ is of the z angle
// plus two radians, so it shrinks to a third and swells past full size.
#include "effects/effects.h"
#include "effects/sphere_grid.h"
#include "effects/wireframe_effects.h"

Wireframe StarSphereWireframe() {
  SphereGrid grid = BuildSphereGrid(8, 14, 7, 4);
  ColourEdgesByIndex(grid.edges);
  return {
      .name = "star",
      .frameCount = 600,
      .vertices = std::move(grid.vertices),
      .edges = std::move(grid.edges),
      .view = {.stepX = 1,
               .stepY = 1,
               .stepZ = 1,
               .cosZArgument = {.addend = 2.0L},
               .scale = 170,
               .distance = 2200,
               .centreX = 110,
               .centreY = 134},
      .update = [](ObjectView& view) { MoveCentre(view, +1); },
  };
}

void RunStarSphere() {
  Wireframe sphere = StarSphereWireframe();
  RunWireframe(sphere);
}
