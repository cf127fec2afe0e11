// The full-screen palette plasma: four trigonometric tables, a palette built
// from them, and 500 unpaced frames of their shifted sums.
#pragma once
#include <array>
#include <cstdint>

struct PlasmaTables {
  // Round(31 * sin or cos) + 32, so 1..63: one period over the 256 entries for
  // A, two for B.
  std::array<int16_t, 256> sinA, cosA, sinB, cosB;
};

// The shifts of the four terms in frame t.
struct PlasmaPhases {
  int16_t p1, p2, p3, p4;
  bool operator==(const PlasmaPhases&) const = default;
};

PlasmaTables BuildPlasmaTables();
// Registers 0..127 (sinA, cosA, sinB) and 128..255 mirrored with sinA as blue,
// written from 128 down to 0 as the effect does.
void WritePlasmaPalette(const PlasmaTables& tables);
PlasmaPhases PlasmaPhasesAt(int16_t t);
// Writes the 64000 visible pixels of one frame at `screen`.
void DrawPlasmaFrame(const PlasmaTables& tables, PlasmaPhases phases, uint8_t* screen);
