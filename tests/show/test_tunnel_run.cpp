// The tunnel as the show runs it: RunTunnel on the machine, and the whole
// program ending on a missing or bad picture or too small a heap.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "display/display.h"
#include "effects/effects.h"
#include "effects/rounding.h"
#include "effects/tunnel.h"
#include "effect_test_support.h"
#include "pcx_test_support.h"
#include "tests/support/program_runner.h"
#include "platform/machine/files.h"
#include "platform/machine/heap.h"
#include "platform/machine/runtime.h"
#include "platform/machine/vga.h"
#include "tests/support/text_pattern.h"

namespace {

using pcx_test::Bytes;
namespace fs = std::filesystem;

const fs::path kAssetPicture = fs::path(TESSARINE_ASSETS) / "sh.pcx";

// The tunnel's picture worked out per pixel, without its tables or its
// in-place pass: double precision, and old and new textures kept apart.
Bytes SmoothedApart(const Bytes& old) {
  Bytes fresh(old.size());
  for (uint32_t i = 0; i < 65536; ++i) {
    // Neighbours before i in index order already hold the new values.
    auto at = [&](uint32_t j) { return j < i ? fresh[j] : old[j]; };
    fresh[i] = static_cast<uint8_t>(
        (at((i - 256) & 0xFFFF) + at((i + 256) & 0xFFFF) + at((i - 1) & 0xFFFF) + at((i + 1) & 0xFFFF)) / 4);
  }
  return fresh;
}

Bytes ExpectedFrame(int shift) {
  const Bytes texture = SmoothedApart(SmoothedApart(pcx_test::NoiseDraws(65536)));
  Bytes frame(64000);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const double dx = x - 160.0;
      const double dy = y == 100 ? 1e-8 : y - 100.0;
      const int32_t depth = Round(3000.0 / (Round(std::sqrt(dx * dx + (y - 100.0) * (y - 100.0))) + 1));
      const int32_t column = Round(std::atan(dx / dy) * 128.0 / std::numbers::pi);
      const int32_t base = y < 100 ? 192 : 64;
      frame[y * 320 + x] = texture[(depth * 256 + column + base + 257 * shift) & 0xFFFF];
    }
  }
  return frame;
}

// RunTunnel itself on the show's adapter, reading "sh.pcx" from the machine's current folder.
class RunTunnelTest : public effect_test::EffectTest {
 protected:
  void SetUp() override {
    platform::ResetRuntime();
    platform::ResetHeap();
    platform::SetCurrentFolder(dir.path().string());
  }
  // A run ended on the fatal path keeps what it had allocated; give it back.
  void TearDown() override {
    platform::SetCurrentFolder({});
    platform::FreeMem(TunnelLowerTable, kTunnelTableEntries * 2);
    platform::FreeMem(TunnelUpperTable, kTunnelTableEntries * 2);
    platform::FreeMem(TunnelTexture, kTunnelTextureBytes);
    TunnelTexture = nullptr;
    TunnelUpperTable = nullptr;
    TunnelLowerTable = nullptr;
    platform::ResetHeap();
  }

  int RunAndCatch() {
    try {
      RunTunnel();
    } catch (const platform::ProgramExit& exit) {
      return exit.status;
    }
    return 0;
  }

  pcx_test::TempDir dir;
};

TEST_F(RunTunnelTest, ShowsFrames2To500OnceEachAndReleasesItsBuffers) {
  fs::copy_file(kAssetPicture, dir / "sh.pcx");
  RecordMarks();
  uint8_t* window = FrameBuffer();
  std::fill(window + platform::kVisibleBytes, window + platform::kWindowBytes, 0x5A);
  const size_t heapBefore = platform::HeapFree();

  ASSERT_EQ(RunAndCatch(), 0);

  ASSERT_EQ(marks.size(), 499u);
  for (int f = 2; f <= 500; ++f) {
    EXPECT_EQ(marks[f - 2].effect, "tunnel");
    EXPECT_EQ(marks[f - 2].frame, f);
  }
  // The last frame, tunnelShift -2, stays on the screen; the hidden bytes are not written.
  EXPECT_EQ(Bytes(window, window + platform::kVisibleBytes), ExpectedFrame(-2));
  EXPECT_EQ(Bytes(window + platform::kVisibleBytes, window + platform::kWindowBytes), Bytes(1536, 0x5A));
  for (int i = 0; i < 64; ++i) {
    const auto c = static_cast<uint8_t>(i);
    EXPECT_EQ(platform::Vga().dac[i], (platform::Rgb6{static_cast<uint8_t>(2 * c & 63), c, c})) << "colour " << i;
  }
  EXPECT_EQ(platform::HeapFree(), heapBefore);
  EXPECT_EQ(TunnelTexture, nullptr);
}

TEST_F(RunTunnelTest, TooSmallAHeapIsRunTimeError203) {
  fs::copy_file(kAssetPicture, dir / "sh.pcx");
  platform::SetHeapSize(65536 + 64000 + 63999);  // the last of the three blocks does not fit
  EXPECT_EQ(RunAndCatch(), platform::kErrorHeapOverflow);
  EXPECT_TRUE(platform::CurrentExit().runError);
}

// The whole program, headless, with a data folder made for each case.
struct FatalRun {
  const char* name;
  std::function<void(const pcx_test::TempDir&)> prepare;
  std::vector<std::string> options;
  int error;
  bool unprivileged = false;  // as the user nobody, so that a file's permissions count for root too
};

void PrintTo(const FatalRun& c, std::ostream* os) { *os << c.name; }

const FatalRun kFatalRuns[] = {
    {"MissingPicture", [](const pcx_test::TempDir&) {}, {}, 2},
    {"ShortPicture",
     [](const pcx_test::TempDir& d) { pcx_test::WriteBytes(d / "sh.pcx", Bytes(128 + 40, 0)); },
     {},
     100},
    {"HeapTooSmall",
     [](const pcx_test::TempDir& d) { fs::copy_file(kAssetPicture, d / "sh.pcx"); },
     {"--heap", "100000"},
     203},
    {"NoHeapAtAll",
     [](const pcx_test::TempDir& d) { fs::copy_file(kAssetPicture, d / "sh.pcx"); },
     {"--heap", "0"},
     203},
    {"PictureIsADirectory", [](const pcx_test::TempDir& d) { fs::create_directory(d / "sh.pcx"); }, {}, 5},
    {"PictureIsAPipe", [](const pcx_test::TempDir& d) { mkfifo((d / "sh.pcx").c_str(), 0644); }, {}, 5},
    {"PictureUnreadable",
     [](const pcx_test::TempDir& d) {
       fs::copy_file(kAssetPicture, d / "sh.pcx");
       chmod((d / "sh.pcx").c_str(), 0);
     },
     {},
     5,
     true},
};

class FatalRunTest : public ::testing::TestWithParam<FatalRun> {};

TEST_P(FatalRunTest, EndsWithTheRuntimeErrorLine) {
  const FatalRun& run = GetParam();
  pcx_test::TempDir data;
  run.prepare(data);
  if (run.unprivileged) chmod(data.path().c_str(), 0755);
  std::vector<std::string> args = {"--headless", "--data", data.path().string()};
  args.insert(args.end(), run.options.begin(), run.options.end());
  testing_support::RunSetup setup;
  setup.unprivileged = run.unprivileged;
  setup.timeoutSeconds = 120;  // a file that blocks must not hang the suite
  const testing_support::ProgramRun result = testing_support::RunTessarine(args, setup);
  char number[4];
  std::snprintf(number, sizeof number, "%03d", run.error);
  EXPECT_TRUE(testing_support::SearchPattern(result.out,
                                             std::string("Runtime error ") + number + " at [0-9A-F]{4}:[0-9A-F]{4}\\.")
                  .has_value())
      << result.out;
  EXPECT_EQ(result.status, run.error);
}

INSTANTIATE_TEST_SUITE_P(Program, FatalRunTest, ::testing::ValuesIn(kFatalRuns),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
