// The latitude-longitude model of radius 600 from which the sphere effects
// build their objects.
#pragma once
#include <cstdint>
#include <vector>

#include "effects/wireframe.h"

struct SphereGrid {
  std::vector<MeshVertex> vertices;  // grid point (i, j) at index meridians * i + j
  std::vector<MeshEdge> edges;       // colour 0; the effect colours them
};

// `rings` lines of equal polar angle theta = ((i * pi) / divisor) * polarFactor,
// measured from +y, each sampled at `meridians` azimuths phi = (j * pi) / divisor
// from +x toward +z. For every ring but the last and every meridian j, two
// edges in this order: the meridian edge to the next ring, then the ring edge
// to meridian (j + 1) mod meridians.
SphereGrid BuildSphereGrid(int16_t rings, int16_t meridians, int16_t divisor, int16_t polarFactor);
