// A coarse 60-degree sphere, a hexagonal prism capped by two pyramids, in
// colour 14, drifting toward the bottom right.
#include "effects/effects.h"
#include "effects/sphere_grid.h"
#include "effects/wireframe_effects.h"

Wireframe FacetedSphereWireframe() {
  SphereGrid grid = BuildSphereGrid(4, 6, 3, 1);
  ColourEdges(grid.edges, 14);
  return {
      .name = "faceted",
      .frameCount = 500,
      .vertices = std::move(grid.vertices),
      .edges = std::move(grid.edges),
      .view = {.stepX = 1, .stepY = 1, .stepZ = 1, .scale = 170, .distance = 2200, .centreX = 5, .centreY = 5},
      .update = [](ObjectView& view) { MoveCentre(view, +1); },
  };
}

void RunFacetedSphere() {
  Wireframe sphere = FacetedSphereWireframe();
  RunWireframe(sphere);
}
