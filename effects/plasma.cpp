#include "effects/plasma.h"

#include <cmath>
#include <numbers>

#include "display/display.h"
#include "effects/effects.h"
#include "effects/rounding.h"
#include "platform/show_marker.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int16_t kFrames = 500;

int16_t TableEntry(long double wave) { return static_cast<int16_t>(Round(31.0L * wave) + 32); }

// The low 8 bits of a 16-bit sum: -200 indexes entry 56.
uint8_t Wrap(int value) { return static_cast<uint8_t>(value); }

int16_t Phase(long double amplitude, long double wave) { return static_cast<int16_t>(Round(amplitude * wave)); }

}  // namespace

PlasmaTables BuildPlasmaTables() {
  const long double stepA = std::numbers::pi_v<long double> / 128.0L;
  const long double stepB = std::numbers::pi_v<long double> / 64.0L;
  PlasmaTables tables;
  for (int i = 0; i < 256; ++i) tables.sinA[i] = TableEntry(std::sin(i * stepA));
  for (int i = 0; i < 256; ++i) tables.cosA[i] = TableEntry(std::cos(i * stepA));
  for (int i = 0; i < 256; ++i) tables.sinB[i] = TableEntry(std::sin(i * stepB));
  for (int i = 0; i < 256; ++i) tables.cosB[i] = TableEntry(std::cos(i * stepB));
  return tables;
}

void WritePlasmaPalette(const PlasmaTables& t) {
  for (int i = 128; i >= 0; --i) {
    SetColor(static_cast<int16_t>(i), t.sinA[i], t.cosA[i], t.sinB[i]);
    SetColor(static_cast<int16_t>(255 - i), t.sinA[i], t.cosA[i], t.sinA[i]);
  }
}

PlasmaPhases PlasmaPhasesAt(int16_t t) {
  const long double time = t;
  return {Phase(200.0L, std::sin(time / 40.0L)), Phase(200.0L, std::cos(time / 30.0L)),
          Phase(440.0L, std::sin(time / 140.0L)), Phase(300.0L, std::cos(time / 130.0L))};
}

// The pixel sum splits into a column term (the SinA and SinB terms) and a row
// term (the CosA and CosB terms), 1..78 and 2..126: their sum fits a byte, so
// a row is one pass of byte additions.
void DrawPlasmaFrame(const PlasmaTables& t, PlasmaPhases phases, uint8_t* screen) {
  uint8_t columnTerm[kWidth];
  for (int x = 0; x < kWidth; ++x) {
    columnTerm[x] = static_cast<uint8_t>(t.sinA[Wrap(x + phases.p2)] + t.sinB[Wrap(x + phases.p4)] / 4);
  }
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t rowTerm = static_cast<uint8_t>(t.cosA[Wrap(y + phases.p1)] + t.cosB[Wrap(y + phases.p3)]);
    uint8_t* row = screen + y * kWidth;
    for (int x = 0; x < kWidth; ++x) {
      row[x] = static_cast<uint8_t>(rowTerm + columnTerm[x]);
    }
  }
}

void RunPlasma() {
  SetVideoMode(0x13);
  const PlasmaTables tables = BuildPlasmaTables();
  WritePlasmaPalette(tables);
  for (int16_t t = 1; t <= kFrames; ++t) {
    DrawPlasmaFrame(tables, PlasmaPhasesAt(t), FrameBuffer());
    platform::MarkEffect("plasma", t);
    ShowFrame();
  }
}
