/*
 * Builds the sphere's vertices ring by ring, then links them by index, so edge order rests on
 * vertex order. Coordinates pass through Round to 16-bit integers before any effect rotates them.
 */
#include "effects/sphere_grid.h"

#include <cmath>

#include "effects/rounding.h"

SphereGrid BuildSphereGrid(int16_t rings, int16_t meridians, int16_t divisor, int16_t polarFactor) {
  constexpr long double kRadius = 600.0L;
  SphereGrid grid;
  grid.vertices.reserve(static_cast<size_t>(rings * meridians));
  for (int16_t i = 0; i < rings; ++i) {
    // With divisor 7 and polarFactor 1, ring 7 lies at pi, where ringRadius is nearly zero and its
    // vertices all round to (0, -600, 0).
    const long double theta = ((i * kPi) / divisor) * polarFactor;
    const long double ringRadius = kRadius * std::sin(theta);
    const int16_t y = static_cast<int16_t>(Round(kRadius * std::cos(theta)));
    for (int16_t j = 0; j < meridians; ++j) {
      const long double phi = (j * kPi) / divisor;
      grid.vertices.push_back({static_cast<int16_t>(Round(ringRadius * std::cos(phi))), y,
                               static_cast<int16_t>(Round(ringRadius * std::sin(phi)))});
    }
  }
  const auto index = [meridians](int i, int j) { return static_cast<uint16_t>(meridians * i + j); };
  for (int i = 0; i + 1 < rings; ++i) {
    // The modulus closes each ring: with 14 meridians, 13 links back to 0.
    for (int j = 0; j < meridians; ++j) {
      grid.edges.push_back({index(i, j), index(i + 1, j), 0});
      grid.edges.push_back({index(i, j), index(i, (j + 1) % meridians), 0});
    }
  }
  return grid;
}
