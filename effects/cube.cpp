// A cube of 12 coloured edges turning about all three axes in the middle of
// the screen, in colours 1 to 12 as the plasma left them.
#include "effects/effects.h"
#include "effects/wireframe_effects.h"

Wireframe CubeWireframe() {
  constexpr int16_t kHalfEdge = 600;
  std::vector<MeshVertex> vertices;
  for (int i = 0; i < 8; ++i) {  // bits 0, 1, 2 of i pick the sign of x, y, z
    const auto side = [i](int bit) { return static_cast<int16_t>((i >> bit) & 1 ? kHalfEdge : -kHalfEdge); };
    vertices.push_back({side(0), side(1), side(2)});
  }
  // The face z = -600, the four edges joining the faces, the face z = +600.
  std::vector<MeshEdge> edges = {
      {0, 1, 1}, {1, 3, 2}, {3, 2, 3}, {2, 0, 4},  {0, 4, 5},  {1, 5, 6},
      {2, 6, 7}, {3, 7, 8}, {4, 5, 9}, {5, 7, 10}, {7, 6, 11}, {6, 4, 12},
  };
  return {
      .name = "cube",
      .frameCount = 500,
      .vertices = std::move(vertices),
      .edges = std::move(edges),
      .view = {.stepX = 1,
               .stepY = 3,
               .stepZ = 2,
               .cosZArgument = {.divisor = 175.0L},
               .scale = 170,
               .distance = 2300,
               .centreX = 160,
               .centreY = 100},
  };
}

void RunCube() {
  Wireframe cube = CubeWireframe();
  RunWireframe(cube);
}
