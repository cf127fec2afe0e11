// The tunnel's own steps: its tables, the texture's smoothing, the frame
// counter and the frames drawn from the tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "effects/tunnel.h"
#include "pcx_test_support.h"

namespace {

using pcx_test::Bytes;

// Owns the three buffers the way RunTunnel's heap blocks would be.
class TunnelBuffersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TunnelTexture = texture.data();
    TunnelUpperTable = upper.data();
    TunnelLowerTable = lower.data();
  }
  void TearDown() override {
    TunnelTexture = nullptr;
    TunnelUpperTable = nullptr;
    TunnelLowerTable = nullptr;
  }

  Bytes texture = Bytes(kTunnelTextureBytes);
  std::vector<uint16_t> upper = std::vector<uint16_t>(kTunnelTableEntries);
  std::vector<uint16_t> lower = std::vector<uint16_t>(kTunnelTableEntries);
};

TEST_F(TunnelBuffersTest, DepthTableRoundsHalvesToEven) {
  BuildTunnelTables();
  const std::vector<int16_t> start(DepthTable, DepthTable + 8);
  EXPECT_EQ(start, (std::vector<int16_t>{3000, 1500, 1000, 750, 600, 500, 429, 375}));
  EXPECT_EQ(DepthTable[15], 188);
  EXPECT_EQ(DepthTable[47], 62);
  EXPECT_EQ(DepthTable[79], 38);
  EXPECT_EQ(DepthTable[100], 30);
  EXPECT_EQ(DepthTable[189], 16);
  EXPECT_EQ(DepthTable[239], 12);
  EXPECT_EQ(DepthTable[255], 12);
}

TEST_F(TunnelBuffersTest, AddressTablesAtTheirLandmarks) {
  BuildTunnelTables();
  EXPECT_EQ(upper[0], 0x10E9);               // (0, 0)
  EXPECT_EQ(upper[159], 0x1EC0);             // (159, 0)
  EXPECT_EQ(upper[319], 0x1097);             // (319, 0)
  EXPECT_EQ(upper[99 * 320], 0x1400);        // (0, 99): column 256 carries into the row
  EXPECT_EQ(upper[99 * 320 + 319], 0x1380);  // (319, 99)
  EXPECT_EQ(lower[160], 0xB840);             // the centre: depth 3000, low byte B8h
  EXPECT_EQ(lower[159], 0xDC00);             // (159, 100)
  EXPECT_EQ(lower[161], 0xDC80);             // (161, 100)
  EXPECT_EQ(lower[319], 0x1380);             // (319, 100)
}

// Every shift the flight passes through, drawn as RunTunnel draws it.
TEST_F(TunnelBuffersTest, PreparedFramesAreTheTablesLookups) {
  const Bytes noise = pcx_test::NoiseDraws(65536);
  std::copy(noise.begin(), noise.end(), texture.begin());
  BuildTunnelTables();
  PrepareTunnelFrames();
  Bytes frame(65536, 0x5A);
  for (int shift = -2; shift <= 248; ++shift) {
    tunnelShift = static_cast<int16_t>(shift);
    DrawTunnelFrame(frame.data());
    Bytes expected(65536, 0x5A);
    for (uint32_t p = 0; p < 64000; ++p) {
      const uint16_t address = p < kTunnelTableEntries ? upper[p] : lower[p - kTunnelTableEntries];
      expected[p] = texture[static_cast<uint16_t>(address + 257 * shift)];
    }
    ASSERT_EQ(frame, expected) << "tunnelShift " << shift;
  }
  ForgetTunnelFrames();
}

struct SmoothCase {
  const char* name;
  uint8_t fill;
  std::map<uint16_t, uint8_t> set;
  uint8_t expectedFill;
  std::map<uint16_t, uint8_t> expected;
};

void PrintTo(const SmoothCase& c, std::ostream* os) { *os << c.name; }

const SmoothCase kSmoothCases[] = {
    {"Uniform", 37, {}, 37, {}},
    // Above and left of the spike see it old; below and right see the new values.
    {"SpikeInTheMiddle",
     0,
     {{0x8080, 62}},
     0,
     {{0x7F80, 15}, {0x807F, 15}, {0x7F81, 3}, {0x817F, 3}, {0x8080, 7}, {0x8081, 2}, {0x8180, 2}, {0x8181, 1}}},
    // Entry 0 is computed first, from neighbours that are all 0.
    {"SpikeAtIndexZero", 0, {{0x0000, 62}}, 0, {}},
};

class SmoothTextureTest : public TunnelBuffersTest, public ::testing::WithParamInterface<SmoothCase> {};

TEST_P(SmoothTextureTest, OnePass) {
  const SmoothCase& c = GetParam();
  std::fill(texture.begin(), texture.end(), c.fill);
  for (const auto& [index, value] : c.set) texture[index] = value;
  Bytes expected(kTunnelTextureBytes, c.expectedFill);
  for (const auto& [index, value] : c.expected) expected[index] = value;

  SmoothTexture();

  EXPECT_EQ(texture, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SmoothTextureTest, ::testing::ValuesIn(kSmoothCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TunnelFrameTest, ShiftClimbsHoldsAndFalls) {
  tunnelFrame = 1;
  tunnelShift = 0;
  std::map<int, int> shiftOf;
  int frames = 0;
  do {
    AdvanceTunnelFrame();
    shiftOf[tunnelFrame] = tunnelShift;
    ++frames;
  } while (tunnelFrame != 500);

  EXPECT_EQ(frames, 499);
  EXPECT_EQ(shiftOf.begin()->first, 2);
  EXPECT_EQ(shiftOf[2], 1);
  EXPECT_EQ(shiftOf[249], 248);
  EXPECT_EQ(shiftOf[250], 248);
  EXPECT_EQ(shiftOf[251], 247);
  EXPECT_EQ(shiftOf[500], -2);
  for (const auto& [frame, shift] : shiftOf) {
    const int expected = frame < 250 ? frame - 1 : (frame == 250 ? 248 : 498 - frame);
    EXPECT_EQ(shift, expected) << "frame " << frame;
  }
}

}  // namespace
