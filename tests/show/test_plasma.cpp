#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/display.h"
#include "effect_test_support.h"
#include "effects/effects.h"
#include "effects/plasma.h"
#include "platform/machine/vga.h"

namespace {

using PlasmaScreen = effect_test::EffectTest;

struct TableEntryCase {
  const char* table;
  int index;
  int16_t expected;
};

TEST(PlasmaTables, HoldTheirPeaksAndTroughs) {
  const PlasmaTables t = BuildPlasmaTables();
  const auto entry = [&t](const char* table, int i) {
    const std::string name = table;
    return name == "SinA" ? t.sinA[i] : name == "CosA" ? t.cosA[i] : name == "SinB" ? t.sinB[i] : t.cosB[i];
  };
  const TableEntryCase cases[] = {
      {"SinA", 0, 32},  {"SinA", 64, 63}, {"SinA", 192, 1}, {"CosA", 0, 63},  {"CosA", 128, 1},
      {"SinB", 32, 63}, {"SinB", 96, 1},  {"CosB", 64, 1},  {"SinB", 44, 58}, {"CosB", 3, 63},
  };
  for (const TableEntryCase& c : cases)
    EXPECT_EQ(entry(c.table, c.index), c.expected) << c.table << "[" << c.index << "]";
  for (const auto* table : {&t.sinA, &t.cosA, &t.sinB, &t.cosB}) {
    EXPECT_EQ(*std::min_element(table->begin(), table->end()), 1);
    EXPECT_EQ(*std::max_element(table->begin(), table->end()), 63);
  }
}

struct ColourCase {
  int index;
  platform::Rgb6 expected;
};

TEST_F(PlasmaScreen, PaletteIsWrittenFromTheTopOfTheLowerHalfDown) {
  WritePlasmaPalette(BuildPlasmaTables());
  // 127 and 128 are each written twice; the writes for i = 127 win. Colours
  // 1 to 12 are what the cube draws with.
  const ColourCase cases[] = {
      {0, {32, 63, 32}}, {255, {32, 63, 32}}, {127, {33, 1, 30}}, {128, {33, 1, 33}},
      {1, {33, 63, 34}}, {2, {34, 63, 35}},   {3, {34, 63, 37}},  {4, {35, 63, 38}},
      {5, {36, 63, 40}}, {6, {37, 63, 41}},   {7, {37, 63, 42}},  {8, {38, 62, 44}},
      {9, {39, 62, 45}}, {10, {40, 62, 47}},  {11, {40, 62, 48}}, {12, {41, 62, 49}},
  };
  for (const ColourCase& c : cases) EXPECT_EQ(platform::Vga().dac[c.index], c.expected) << "colour " << c.index;
}

TEST(PlasmaPhases, FollowTheFrameNumberInRadians) {
  EXPECT_EQ(PlasmaPhasesAt(1), (PlasmaPhases{5, 200, 3, 300}));
  EXPECT_EQ(PlasmaPhasesAt(500), (PlasmaPhases{-13, -115, -183, -229}));
}

// The per-pixel sum as it is defined, to hold the row and column split to.
uint8_t PixelByDefinition(const PlasmaTables& t, PlasmaPhases p, int x, int y) {
  return static_cast<uint8_t>(t.cosA[(y + p.p1) & 255] + t.sinA[(x + p.p2) & 255] + t.cosB[(y + p.p3) & 255] +
                              t.sinB[(x + p.p4) & 255] / 4);
}

TEST(PlasmaFrame, IsTheSumOfTheFourShiftedTables) {
  const PlasmaTables t = BuildPlasmaTables();
  std::vector<uint8_t> screen(64000);
  DrawPlasmaFrame(t, PlasmaPhasesAt(1), screen.data());
  EXPECT_EQ(screen[0], 142);  // 63 + 2 + 63 + 58 div 4
  EXPECT_EQ(screen[100 * 320 + 160], 100);
  for (int16_t frame : {1, 137, 500}) {
    const PlasmaPhases p = PlasmaPhasesAt(frame);
    DrawPlasmaFrame(t, p, screen.data());
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        ASSERT_EQ(screen[y * 320 + x], PixelByDefinition(t, p, x, y)) << "frame " << frame << " at " << x << "," << y;
    EXPECT_GE(*std::min_element(screen.begin(), screen.end()), 3);
    EXPECT_LE(*std::max_element(screen.begin(), screen.end()), 204);
  }
}

TEST_F(PlasmaScreen, ShowsEachOfItsFramesOnceAndEndsOnTheLast) {
  // Its own mode set clears what was there, hidden bytes included.
  std::memset(FrameBuffer(), 0xAA, platform::kWindowBytes);
  RecordMarks();
  RunPlasma();
  ExpectOneRetracePerFrame("plasma", 500);
  EXPECT_EQ(effect_test::VisibleCrc(), 0xF2576DC3u);  // derived apart from this code
  const uint8_t* hidden = FrameBuffer() + platform::kVisibleBytes;
  EXPECT_TRUE(std::all_of(hidden, hidden + 1536, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(platform::Vga().dac[127], (platform::Rgb6{33, 1, 30}));
}

}  // namespace
