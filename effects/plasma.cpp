#include "effects/plasma.h"

#include <cmath>
#include <numbers>

#include "display/display.h"
#include "effects/effects.h"
#include "effects/rounding.h"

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
// term (the CosA and CosB terms), 1..78 and 2..126; every sum fits a byte.
// Row 0 adds its row term to the column terms; every later row adds the
// change of the row term to the row above, modulo 256, which gives the same
// bytes. A row is then one pass of byte additions over memory just written,
// in blocks of 32 so that the loop's own cost stays small.
void DrawPlasmaFrame(const PlasmaTables& t, PlasmaPhases phases, uint8_t* screen) {
  const auto rowTerm = [&t, phases](int y) {
    return static_cast<uint8_t>(t.cosA[Wrap(y + phases.p1)] + t.cosB[Wrap(y + phases.p3)]);
  };
  const uint8_t firstRowTerm = rowTerm(0);
  for (int x = 0; x < kWidth; ++x) {
    screen[x] = static_cast<uint8_t>(t.sinA[Wrap(x + phases.p2)] + t.sinB[Wrap(x + phases.p4)] / 4 + firstRowTerm);
  }
  constexpr int kBlock = 32;
  static_assert(kWidth % kBlock == 0);
  for (int y = 1; y < kHeight; ++y) {
    const uint8_t change = static_cast<uint8_t>(rowTerm(y) - rowTerm(y - 1));
    const uint8_t* above = screen + (y - 1) * kWidth;
    uint8_t* row = screen + y * kWidth;
    for (int x = 0; x < kWidth; x += kBlock) {
      for (int i = 0; i < kBlock; ++i) {
        row[x + i] = static_cast<uint8_t>(above[x + i] + change);
      }
    }
  }
}

void RunPlasma() {
  SetVideoMode(0x13);
  const PlasmaTables tables = BuildPlasmaTables();
  WritePlasmaPalette(tables);
  // The phases of all frames first, so that a frame is only its pixels.
  std::array<PlasmaPhases, kFrames + 1> phases;
  for (int16_t t = 1; t <= kFrames; ++t) phases[t] = PlasmaPhasesAt(t);
  for (int16_t t = 1; t <= kFrames; ++t) {
    DrawPlasmaFrame(tables, phases[t], FrameBuffer());
    ShowFrame("plasma", t);
  }
}
