// The display operations on the machine's adapter: line pixel sets, the
// window's wrap-around, the DAC's six bits, the fade and the texture ramp.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "display/display.h"
#include "platform/machine/frontend.h"
#include "platform/machine/machine.h"
#include "platform/machine/retrace.h"
#include "platform/machine/vga.h"
#include "platform/machine/virtual_clock.h"

namespace {

using Offsets = std::set<int>;

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetMachine();
    SetVideoMode(0x13);
  }

  // Offsets of the window that hold `colour`.
  static Offsets Lit(uint8_t colour = 9) {
    Offsets lit;
    for (int i = 0; i < 65536; ++i)
      if (FrameBuffer()[i] == colour) lit.insert(i);
    return lit;
  }
};

// `count` offsets from `first` on, through the window's wrap-around.
Offsets Stretch(int first, int count) {
  Offsets out;
  for (int i = 0; i < count; ++i) out.insert((first + i) & 0xFFFF);
  return out;
}

Offsets Pixels(std::initializer_list<std::pair<int, int>> points) {
  Offsets out;
  for (auto [x, y] : points) out.insert(y * 320 + x);
  return out;
}

struct LineCase {
  const char* name;
  int16_t x1, y1, x2, y2;
  Offsets expected;
};

TEST_F(DisplayTest, LinesSetExactlyTheirPixels) {
  const LineCase cases[] = {
      {"single point", 5, 5, 5, 5, Pixels({{5, 5}})},
      {"right to left", 10, 7, 3, 7, Pixels({{3, 7}, {4, 7}, {5, 7}, {6, 7}, {7, 7}, {8, 7}, {9, 7}, {10, 7}})},
      {"flat tie stays", 0, 0, 3, 1, Pixels({{0, 0}, {1, 0}, {2, 1}, {3, 1}})},
      {"flat reversed", 3, 1, 0, 0, Pixels({{0, 0}, {1, 0}, {2, 1}, {3, 1}})},
      {"steep", 0, 0, 1, 3, Pixels({{0, 0}, {0, 1}, {1, 2}, {1, 3}})},
      {"steep from top", 0, 5, 4, 0, Pixels({{4, 0}, {3, 1}, {2, 2}, {1, 3}, {0, 4}, {0, 5}})},
      {"diagonal", 0, 0, 4, 4, Pixels({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}})},
      {"past column 319", 318, 0, 322, 0, Offsets{318, 319, 320, 321, 322}},
      {"row 205 wraps to the top", 0, 205, 0, 205, Offsets{64}},
      {"row 204 lands in the hidden bytes", 0, 204, 0, 204, Offsets{65280}},
      {"left of column 0", -2, 1, 0, 1, Offsets{318, 319, 320}},
      {"above row 0", 0, -1, 0, -1, Offsets{65536 - 320}},
      // 40000 apart is -25536 in 16 bits: 25537 pixels from x1 to the right, wrapping.
      {"ends more than 32767 apart", -20000, 0, 20000, 0, Stretch(65536 - 20000, 25537)},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClearScreen(0);
    std::fill(FrameBuffer() + 64000, FrameBuffer() + 65536, 0);
    DrawLine(c.x1, c.y1, c.x2, c.y2, 9);
    EXPECT_EQ(Lit(), c.expected);
  }
}

TEST_F(DisplayTest, LineFollowsTheClosedFormAndIgnoresEndOrder) {
  // The pixel at step j is displaced floor(((j+1)N-1)/M) along the minor axis.
  const int ends[][4] = {{10, 10, 37, 21}, {50, 80, 61, 150}, {100, 100, 10, 64}, {7, 190, 300, 3}};
  for (const auto& e : ends) {
    ClearScreen(0);
    DrawLine(e[0], e[1], e[2], e[3], 9);
    const Offsets forward = Lit();
    ClearScreen(0);
    DrawLine(e[2], e[3], e[0], e[1], 9);
    EXPECT_EQ(Lit(), forward);

    const int p = std::abs(e[2] - e[0]) + 1, q = std::abs(e[3] - e[1]) + 1;
    const int m = std::max(p, q), n = std::min(p, q);
    const bool flat = p >= q;
    const int sx = flat ? (e[2] < e[0] ? e[2] : e[0]) : (e[3] < e[1] ? e[2] : e[0]);
    const int sy = flat ? (e[2] < e[0] ? e[3] : e[1]) : (e[3] < e[1] ? e[3] : e[1]);
    const int fx = sx == e[0] && sy == e[1] ? e[2] : e[0];
    const int fy = sx == e[0] && sy == e[1] ? e[3] : e[1];
    Offsets expected;
    for (int j = 0; j < m; ++j) {
      const int minor = ((j + 1) * n - 1) / m;
      const int x = flat ? sx + j : sx + (fx > sx ? minor : -minor);
      const int y = flat ? sy + (fy > sy ? minor : -minor) : sy + j;
      expected.insert(y * 320 + x);
    }
    EXPECT_EQ(forward, expected);
  }
}

TEST_F(DisplayTest, ColourRegistersKeepSixBits) {
  SetColor(7, 70, 1, 2);
  uint8_t r, g, b;
  GetColor(7, r, g, b);
  EXPECT_EQ(r, 6);
  EXPECT_EQ(g, 1);
  EXPECT_EQ(b, 2);
  // Index and components are the low bytes of their arguments.
  SetColor(256 + 3, 0x140, 0x13F, 63);
  GetColor(3, r, g, b);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(g, 63);
  EXPECT_EQ(b, 63);
}

TEST_F(DisplayTest, ModeSetClearsTheWindowAndLoadsDefaultColours) {
  FrameBuffer()[100] = 5;
  FrameBuffer()[65000] = 5;
  SetColor(1, 9, 9, 9);
  SetVideoMode(0x13);
  EXPECT_EQ(Lit(5), Offsets{});
  uint8_t r, g, b;
  GetColor(1, r, g, b);
  EXPECT_EQ((platform::Rgb6{r, g, b}), (platform::Rgb6{0, 0, 42}));
  GetColor(15, r, g, b);
  EXPECT_EQ((platform::Rgb6{r, g, b}), (platform::Rgb6{63, 63, 63}));
  GetColor(32, r, g, b);
  EXPECT_EQ((platform::Rgb6{r, g, b}), (platform::Rgb6{0, 0, 63}));
  GetColor(40, r, g, b);
  EXPECT_EQ((platform::Rgb6{r, g, b}), (platform::Rgb6{63, 0, 0}));
}

TEST_F(DisplayTest, ClearScreenFillsOnlyTheVisibleBytes) {
  FrameBuffer()[64000] = 3;
  ClearScreen(0x107);
  EXPECT_EQ(Lit(7).size(), 64000u);
  EXPECT_EQ(FrameBuffer()[64000], 3);
}

// Records the registers at every retrace.
class RegisterLog final : public platform::VirtualTimeFrontEnd {
 public:
  explicit RegisterLog(std::vector<platform::Rgb6>* log) : log_(log) {}
  void Retrace(int64_t, const platform::Picture& picture) override { log_->push_back(picture.colours[1]); }

 private:
  std::vector<platform::Rgb6>* log_;
};

TEST_F(DisplayTest, FadeLowersEveryComponentOncePerRetrace) {
  std::vector<platform::Rgb6> seen;
  platform::SetFrontEnd(std::make_unique<RegisterLog>(&seen));
  SetColor(1, 63, 0, 10);
  SetColor(2, 0, 0, 0);
  FadeToBlack();
  ASSERT_EQ(seen.size(), 64u);
  // Each retrace comes before that step's lowering.
  EXPECT_EQ(seen[0], (platform::Rgb6{63, 0, 10}));
  EXPECT_EQ(seen[1], (platform::Rgb6{62, 0, 9}));
  EXPECT_EQ(seen[10], (platform::Rgb6{53, 0, 0}));
  EXPECT_EQ(seen[63], (platform::Rgb6{0, 0, 0}));
  for (int k = 0; k < 256; ++k) EXPECT_EQ(platform::Vga().dac[k], (platform::Rgb6{0, 0, 0})) << k;
}

TEST_F(DisplayTest, TextureRampWritesColoursZeroToSixtyThree) {
  SetColor(64, 1, 2, 3);
  SetTextureRamp();
  const auto& dac = platform::Vga().dac;
  EXPECT_EQ(dac[0], (platform::Rgb6{0, 0, 0}));
  EXPECT_EQ(dac[31], (platform::Rgb6{62, 31, 31}));
  EXPECT_EQ(dac[32], (platform::Rgb6{0, 32, 32}));
  EXPECT_EQ(dac[63], (platform::Rgb6{62, 63, 63}));
  EXPECT_EQ(dac[64], (platform::Rgb6{1, 2, 3}));
}

// The VGA's vertical retrace comes 70.086 times a second: in 100 s that is
// 7008 retraces (a 70 Hz clock would give 7000).
TEST_F(DisplayTest, RetraceClockRunsAt70Point086Hz) {
  EXPECT_EQ(platform::kRetraceHz, 70.086);
  std::vector<platform::Rgb6> seen;
  platform::SetFrontEnd(std::make_unique<RegisterLog>(&seen));
  platform::WaitMilliseconds(100'000);
  EXPECT_EQ(seen.size(), 7008u);
  EXPECT_EQ(platform::CurrentFrontEnd()->Now(), 100'000 * platform::kUnitsPerMillisecond);
  EXPECT_EQ(platform::kUnitsPerMillisecond * 1000, static_cast<int64_t>(70.086 * platform::kUnitsPerTick));
}

// 500 s is exactly 35043 retraces (500 x 70.086): a wait that ends just as a
// retrace begins shows that retrace too.
TEST_F(DisplayTest, WaitEndingOnARetraceShowsIt) {
  std::vector<platform::Rgb6> seen;
  platform::SetFrontEnd(std::make_unique<RegisterLog>(&seen));
  platform::WaitMilliseconds(500'000);
  EXPECT_EQ(seen.size(), 35043u);
}

TEST_F(DisplayTest, RetraceWaitReturnsAtTheNextRetraceOnly) {
  std::vector<platform::Rgb6> seen;
  platform::SetFrontEnd(std::make_unique<RegisterLog>(&seen));
  WaitRetrace();
  WaitRetrace();
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(platform::CurrentFrontEnd()->Now(), 2 * platform::kUnitsPerTick);
}

}  // namespace

namespace {

// A wait jumps to its end; a wait for a time already past leaves the clock.
TEST(VirtualClock, WaitsJumpAheadAndNeverBack) {
  platform::VirtualClock clock;
  EXPECT_EQ(clock.Now(), 0);
  EXPECT_TRUE(clock.AdvanceTo(5));
  EXPECT_EQ(clock.Now(), 5);
  EXPECT_FALSE(clock.AdvanceTo(5));
  EXPECT_FALSE(clock.AdvanceTo(3));
  EXPECT_EQ(clock.Now(), 5);
}

}  // namespace
