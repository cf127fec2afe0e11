// The picture reader's tests' pieces: files built byte by byte, the cases
// of reading them, and the fixture that reads one as the show does.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "pcx_test_support.h"
#include "pictures/pcx_reader.h"
#include "pictures/tunnel_texture.h"
#include "platform/machine/machine.h"
#include "platform/machine/runtime.h"

namespace pcx_reader_test {

using pcx_test::Bytes;
namespace fs = std::filesystem;

constexpr uint8_t kUntouched = 0xEE;  // never a noise value
constexpr int64_t kLineEndDraws = 65536;
constexpr int64_t kMaxDraws = 63 * 65536 + 16;

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Header bytes that would be runs of 63 if they were walked.
inline Bytes Header() { return Bytes(128, 0xFF); }

// Lines of 256 pixels as four runs of 63 and one of 4; the values include
// bytes with both top bits set.
inline Bytes Lines(int count) {
  Bytes data;
  for (int y = 0; y < count; ++y) {
    const auto v = static_cast<uint8_t>(y * 37);
    for (int r = 0; r < 4; ++r) data.insert(data.end(), {0xFF, static_cast<uint8_t>(v + r)});
    data.insert(data.end(), {0xC4, static_cast<uint8_t>(v ^ 0xC0)});
  }
  return data;
}

inline Bytes Palette() {
  Bytes palette(768);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 7 + 3);
  return palette;
}

inline Bytes Marker() { return {0x0C}; }

inline Bytes Repeat(const Bytes& unit, int times) {
  Bytes data;
  data.reserve(unit.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i) data.insert(data.end(), unit.begin(), unit.end());
  return data;
}

inline Bytes WithoutLastByte(Bytes bytes) {
  bytes.pop_back();
  return bytes;
}

struct ReadCase {
  const char* name;
  std::function<void(const fs::path&)> make;  // leaves sh.pcx, or not, at the path
  int status;                                 // 0: the walk and the palette read finish
  int64_t draws;                              // RandomBelow calls made
};

inline void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

inline std::function<void(const fs::path&)> FileOf(Bytes bytes) {
  return [bytes](const fs::path& path) { pcx_test::WriteBytes(path, bytes); };
}

// The picture runs short after 240 lines; the marker and the first 130
// palette bytes (65 runs of 63) make up the rest of the 65536 values.
inline Bytes WalkEndingInPalette() {
  Bytes palette = Palette();
  for (int i = 0; i < 65; ++i) palette[2 * i] = 0xFF;
  return Header() + Lines(240) + Marker() + palette;
}

// Every case but the 4 GiB file, which only some systems can make sparse.
inline const ReadCase kReadCases[] = {
    {"WholePicture", FileOf(Header() + Lines(256) + Marker() + Palette()), 0, kLineEndDraws},
    {"RunOfFiveThenSinglePixel", FileOf(Header() + Bytes{0xC5, 0x17, 0x2A}), 100, 6},
    {"ZeroRunSwallowsNextByte", FileOf(Header() + Bytes{0x2A, 0xC0, 0xC5, 0x2A}), 100, 2},
    {"TopBitsTenIsSinglePixel", FileOf(Header() + Bytes{0xBF, 0x2A}), 100, 2},
    {"ZeroRunFirstEndsWalk", FileOf(Header() + Bytes{0xC0, 0x00} + Lines(256) + Marker() + Palette()), 0, 0},
    {"Missing", [](const fs::path&) {}, 2, 0},
    {"Empty", FileOf({}), 100, 0},
    {"ShorterThanHeader", FileOf(Bytes(100, 0xFF)), 100, 0},
    {"HeaderOnly", FileOf(Header()), 100, 0},
    {"CutAfter100Lines", FileOf(Header() + Lines(100)), 100, 100 * 256},
    {"CutInsideRun", FileOf(Header() + Lines(10) + Bytes{0xFF}), 100, 10 * 256},
    {"RunByteIsLastByte", FileOf(Header() + WithoutLastByte(Lines(256))), 100, 65536 - 4},
    {"OvershootThenFileEnds", FileOf(Header() + Repeat({0xFF, 0x00}, 1041)), 100, 1041 * 63},
    {"OvershootMeetsZeroOnLaterLap", FileOf(Header() + Repeat({0xFF, 0x2A}, 65536) + Marker() + Palette()), 0,
     63 * 65536},
    {"SmallPictureWalksIntoPaletteAndEnd", FileOf(Header() + Repeat({0xD0, 0x11}, 16) + Marker() + Bytes(768, 0)), 100,
     256 + 1 + 768},
    {"SmallPictureWalkEndsInPalette", FileOf(WalkEndingInPalette()), 0, kLineEndDraws},
    {"PaletteBlockShort", FileOf(Header() + Bytes{0xC0, 0x00} + Bytes(10, 0)), 100, 0},
    {"Directory", [](const fs::path& path) { fs::create_directory(path); }, 5, 0},
};

class PcxReaderTest : public ::testing::Test {
 protected:
  struct Outcome {
    int status = 0;
    int64_t draws = -1;
  };

  void SetUp() override {
    platform::ResetMachine();
    TunnelTexture = texture.data();
  }
  void TearDown() override { TunnelTexture = nullptr; }

  Outcome Read(const fs::path& path) {
    Outcome outcome;
    randomState = 0xDEADBEEF;  // the reader starts from its own fixed state
    try {
      ReadPcxTexture(path.string());
    } catch (const platform::ProgramExit& exit) {
      outcome.status = exit.status;
      EXPECT_TRUE(platform::CurrentExit().runError);
      EXPECT_EQ(platform::CurrentExit().exitCode, exit.status);
    }
    outcome.draws = pcx_test::DrawsUntil(randomState, kMaxDraws);
    return outcome;
  }

  // Reads a whole, well-formed picture: 65536 values, the palette from the end.
  void ExpectWholeWalk(const fs::path& path) {
    const Outcome outcome = Read(path);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.draws, kLineEndDraws);
    EXPECT_EQ(texture, pcx_test::NoiseDraws(kLineEndDraws));
    const Bytes file = pcx_test::ReadBytes(path);
    ASSERT_GE(file.size(), 768u);
    EXPECT_TRUE(std::equal(file.end() - 768, file.end(), PicturePalette));
  }

  pcx_test::TempDir dir;
  Bytes texture = Bytes(65536, kUntouched);  // exactly the texture's size, so overruns show
};

class PcxReadCaseTest : public PcxReaderTest, public ::testing::WithParamInterface<ReadCase> {};

// The shipped picture, as the show reads it and as other programs see it.
class ShippedPictureTest : public PcxReaderTest {
 protected:
  const fs::path asset = fs::path(TESSARINE_ASSETS) / "sh.pcx";
};

}  // namespace pcx_reader_test
