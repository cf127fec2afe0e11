#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/console.h"
#include "platform/host/picture/nearest_scale.h"
#include "platform/host/window/presenter.h"
#include "platform/host/window/sdl_keys.h"
#include "platform/host/window/window_layout.h"
#include "platform/host/picture/text_render.h"
#include "platform/machine/picture.h"
#include "platform/machine/vga.h"
#include "platform/host/window/window_frontend.h"
#include "program_runner.h"

namespace platform {
namespace {

TEST(WindowLayout, WindowIsTheLargestMultipleOf320x240InMostOfTheDesktop) {
  struct Case {
    int usableWidth, usableHeight, scale;
  };
  const Case cases[] = {
      {1920, 1080, 3},  // height decides: 918 / 240
      {1280, 1024, 3},  {2560, 1440, 5}, {3840, 2160, 7},
      {1024, 768, 2},   {800, 600, 2},  // never below 640x480
  };
  for (const Case& c : cases)
    EXPECT_EQ(WindowScale(c.usableWidth, c.usableHeight), c.scale) << c.usableWidth << "x" << c.usableHeight;
}

TEST(WindowLayout, PictureIsFourByThreeCentredWithBars) {
  struct Case {
    int width, height;
    PictureArea area;
  };
  const Case cases[] = {
      {960, 720, {0, 0, 960, 720}},
      {1920, 1080, {240, 0, 1440, 1080}},  // pillarbox
      {1280, 1024, {0, 32, 1280, 960}},    // letterbox
      {1001, 600, {100, 0, 800, 600}},
  };
  for (const Case& c : cases) EXPECT_EQ(FitFourByThree(c.width, c.height), c.area) << c.width << "x" << c.height;
}

// Every area pixel takes the source pixel under its centre, rows built once
// and copied, columns written four at a time: checked against the plain rule
// in an area inside a larger buffer, whose margin must stay untouched.
TEST(NearestScale, EachAreaPixelTakesTheSourcePixelUnderItsCentre) {
  struct Case {
    int sourceWidth, sourceHeight, areaWidth, areaHeight;
  };
  const Case cases[] = {
      {320, 200, 960, 720},    // 3 columns, 3 or 4 rows per pixel
      {320, 200, 800, 600},    // 2.5 columns: centres on pixel edges take the right one
      {320, 200, 1443, 1082},  // runs of 4 and 5 up to the last column
      {720, 400, 960, 720},    // text: runs of 1 and 2
      {720, 400, 320, 240},    // the smallest window: columns and rows dropped
  };
  constexpr int kMargin = 5;
  constexpr uint32_t kUntouched = 0xDEADBEEF;
  for (const Case& c : cases) {
    std::vector<uint32_t> source(size_t(c.sourceWidth) * c.sourceHeight);
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint32_t(i);
    const int stride = c.areaWidth + 2 * kMargin;
    std::vector<uint32_t> buffer(size_t(stride) * (c.areaHeight + 2 * kMargin), kUntouched);
    const NearestScale scale(c.sourceWidth, c.sourceHeight, c.areaWidth, c.areaHeight);
    scale.DrawDirect(source.data(), &buffer[size_t(kMargin) * stride + kMargin], stride * 4);
    int wrong = 0, overwritten = 0;
    for (int y = 0; y < c.areaHeight + 2 * kMargin; ++y) {
      for (int x = 0; x < stride; ++x) {
        const uint32_t pixel = buffer[size_t(y) * stride + x];
        const int ax = x - kMargin, ay = y - kMargin;
        if (ax < 0 || ay < 0 || ax >= c.areaWidth || ay >= c.areaHeight) {
          overwritten += pixel != kUntouched;
          continue;
        }
        const int sx = (2 * ax + 1) * c.sourceWidth / (2 * c.areaWidth);
        const int sy = (2 * ay + 1) * c.sourceHeight / (2 * c.areaHeight);
        wrong += pixel != source[size_t(sy) * c.sourceWidth + sx];
      }
    }
    EXPECT_EQ(wrong, 0) << c.sourceWidth << "x" << c.sourceHeight << " on " << c.areaWidth << "x" << c.areaHeight;
    EXPECT_EQ(overwritten, 0) << c.sourceWidth << "x" << c.sourceHeight << " on " << c.areaWidth << "x"
                              << c.areaHeight;
  }
}

TEST(NearestScale, GraphicsBytesGoThroughTheColourTable) {
  const uint8_t source[4] = {0, 1, 2, 255};  // 2x2
  uint32_t colours[256] = {};
  colours[1] = 0x00FF0000;
  colours[2] = 0x0000FF00;
  colours[255] = 0x000000FF;
  uint32_t area[4 * 4];
  NearestScale(2, 2, 4, 4).DrawIndexed(source, colours, area, 4 * 4);
  const uint32_t expected[16] = {0, 0, colours[1], colours[1], 0, 0, colours[1], colours[1],
                                 colours[2], colours[2], colours[255], colours[255],
                                 colours[2], colours[2], colours[255], colours[255]};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(area[i], expected[i]) << i;
}

// SDL scancodes are USB HID usage numbers.
constexpr int kHidA = 0x04, kHidC = 0x06, kHidEnter = 0x28, kHidEsc = 0x29, kHidBackspace = 0x2A, kHidTab = 0x2B,
              kHidF1 = 0x3A, kHidF10 = 0x43, kHidF11 = 0x44, kHidF12 = 0x45, kHidInsert = 0x49, kHidHome = 0x4A,
              kHidPageUp = 0x4B, kHidDelete = 0x4C, kHidEnd = 0x4D, kHidPageDown = 0x4E, kHidRight = 0x4F,
              kHidLeft = 0x50, kHidDown = 0x51, kHidUp = 0x52, kHidKeypadEnter = 0x58;

TEST(WindowKeys, KeysWithoutTextGiveTheirBiosCodes) {
  struct Case {
    int scancode;
    bool ctrl;
    std::optional<KeyCode> code;
  };
  const Case cases[] = {
      {kHidEnter, false, 0x1C0D},    {kHidKeypadEnter, false, 0x1C0D}, {kHidEsc, false, 0x011B},
      {kHidBackspace, false, 0x0E08}, {kHidTab, false, 0x0F09},        {kHidUp, false, 0x4800},
      {kHidDown, false, 0x5000},     {kHidLeft, false, 0x4B00},       {kHidRight, false, 0x4D00},
      {kHidF1, false, 0x3B00},       {kHidF10, false, 0x4400},        {kHidF11, false, 0x8500},
      {kHidF12, false, 0x8600},      {kHidHome, false, 0x4700},       {kHidEnd, false, 0x4F00},
      {kHidPageUp, false, 0x4900},   {kHidPageDown, false, 0x5100},   {kHidInsert, false, 0x5200},
      {kHidDelete, false, 0x5300},   {kHidA, true, 0x1E01},           {kHidC + 1, true, 0x2004},
      {kHidA, false, std::nullopt},  // typed: arrives as text
  };
  for (const Case& c : cases) EXPECT_EQ(BiosKeyForScancode(c.scancode, c.ctrl), c.code) << std::hex << c.scancode;
  // Ctrl with every letter: the letter key's scan code, and 01h..1Ah.
  for (int letter = 0; letter < 26; ++letter) {
    const char name = char('a' + letter);
    const KeyCode plain = KeyFromName(std::string_view(&name, 1)).value();
    EXPECT_EQ(BiosKeyForScancode(kHidA + letter, true), KeyCode((plain & 0xFF00) | (letter + 1))) << name;
  }
}

TEST(WindowKeys, TypedCharactersCarryTheirKeysScanCode) {
  struct Case {
    const char* text;
    std::optional<KeyCode> code;
  };
  const Case cases[] = {{"a", 0x1E61}, {"A", 0x1E41}, {"1", 0x0231}, {"!", 0x0221}, {" ", 0x3920},
                        {"/", 0x352F}, {"\xC3\xA9", std::nullopt}, {"ab", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(BiosKeyForText(c.text), c.code) << c.text;
}

// Only a display driver that shows something is a window: without one the
// program says so at once and ends with status 1, instead of waiting in a
// menu nobody sees.
TEST(WindowWithoutDisplay, IsRefusedWithTheHeadlessHint) {
  const std::vector<std::string> cases[] = {
      {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
      {"SDL_VIDEODRIVER=offscreen"},
      {"SDL_VIDEODRIVER=dummy"},
  };
  for (const auto& environment : cases) {
    SCOPED_TRACE(environment.front());
    testing_support::RunSetup setup;
    setup.environment = environment;
    setup.timeoutSeconds = 60;
    const testing_support::ProgramRun run = testing_support::RunTessarine({}, setup);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("cannot open a window"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--headless"), std::string::npos) << run.err;
  }
}

// An X server of our own for the window tests: started on a free display,
// ended with the suite.
class WindowFrontEndTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    int fds[2];
    if (pipe(fds) != 0) return;
    server = fork();
    if (server == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // no server left behind by a test that dies
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      freopen("/dev/null", "w", stderr);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    char c;
    while (server > 0 && poll(&ready, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      TearDownTestSuite();
      return;
    }
    display = ":" + number;
  }

  static void TearDownTestSuite() {
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
    }
    server = -1;
    display.clear();
  }

  void SetUp() override {
    if (display.empty()) GTEST_SKIP() << "no Xvfb to open a window on";
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ResetVga();
    ResetText();
  }

  std::unique_ptr<FrontEnd> Open(bool vsync) {
    Options options;
    options.vsync = vsync;
    std::string error;
    std::unique_ptr<FrontEnd> frontEnd = MakeWindowFrontEnd(options, error);
    EXPECT_TRUE(frontEnd) << error;
    return frontEnd;
  }

  static Rgb8 At(const WindowPixels& pixels, int x, int y) {
    const uint8_t* p = &pixels.rgb[(size_t(y) * pixels.width + x) * 3];
    return {p[0], p[1], p[2]};
  }

  // A graphics picture with a colour per quarter and one marked corner pixel;
  // the hidden bytes past 64000 are marked too and must not show.
  static void PaintQuarters() {
    MutableVga().mode = kModeGraphics;
    for (int y = 0; y < kGraphicsHeight; ++y)
      for (int x = 0; x < kGraphicsWidth; ++x) VideoWindow()[y * 320 + x] = uint8_t(1 + (x >= 160) + 2 * (y >= 100));
    VideoWindow()[0] = 5;
    for (uint32_t i = kVisibleBytes; i < kWindowBytes; ++i) VideoWindow()[i] = 5;
    MutableVga().dac[1] = {63, 0, 0};
    MutableVga().dac[2] = {0, 42, 0};
    MutableVga().dac[3] = {0, 0, 21};
    MutableVga().dac[4] = {63, 63, 63};
    MutableVga().dac[5] = {63, 63, 0};
  }

  inline static pid_t server = -1;
  inline static std::string display;
};

TEST_F(WindowFrontEndTest, GraphicsAndTextFillTheFourByThreeWindow) {
  std::unique_ptr<FrontEnd> frontEnd = Open(false);
  ASSERT_TRUE(frontEnd);

  PaintQuarters();
  frontEnd->Retrace(1, TakePicture());
  std::optional<WindowPixels> pixels = ReadWindowPixels(*frontEnd);
  ASSERT_TRUE(pixels);
  // 85% of the 1280x1024 screen holds three times 320x240.
  EXPECT_EQ(pixels->width, 960);
  EXPECT_EQ(pixels->height, 720);
  const Rgb8 red{255, 0, 0}, green{0, 170, 0}, blue{0, 0, 85}, white{255, 255, 255}, yellow{255, 255, 0};
  // Each picture pixel is 3 window pixels wide and 3.6 high: row 100 starts at 360.
  EXPECT_EQ(At(*pixels, 0, 0), yellow);
  EXPECT_EQ(At(*pixels, 2, 3), yellow);
  EXPECT_EQ(At(*pixels, 3, 0), red);
  EXPECT_EQ(At(*pixels, 479, 359), red);
  EXPECT_EQ(At(*pixels, 480, 359), green);
  EXPECT_EQ(At(*pixels, 479, 360), blue);
  EXPECT_EQ(At(*pixels, 959, 719), white);

  MutableVga().mode = kModeText;
  for (auto& row : MutableText().cells)
    for (TextCell& cell : row) cell = {' ', 0x1F};
  MutableText().cells[24][79] = {0xDB, 0x0C};
  frontEnd->Retrace(2, TakePicture());
  pixels = ReadWindowPixels(*frontEnd);
  ASSERT_TRUE(pixels);
  // 720x400 stretched to 960x720: the last cell starts at x 948, y 691.2.
  EXPECT_EQ(At(*pixels, 0, 0), kTextColours[1]);
  EXPECT_EQ(At(*pixels, 947, 719), kTextColours[1]);
  EXPECT_EQ(At(*pixels, 949, 693), kTextColours[12]);
  EXPECT_EQ(At(*pixels, 959, 719), kTextColours[12]);
  frontEnd->Shutdown();
}

TEST_F(WindowFrontEndTest, ResizedWindowKeepsTheFourByThreePictureBetweenBars) {
  std::unique_ptr<FrontEnd> frontEnd = Open(false);
  ASSERT_TRUE(frontEnd);
  PaintQuarters();
  const Rgb8 black{0, 0, 0}, yellow{255, 255, 0}, white{255, 255, 255};
  struct Case {
    int width, height;
    int left, top, right, bottom;  // the picture's corner pixels
  };
  const Case cases[] = {
      {1000, 600, 100, 0, 899, 599},  // wider: bars left and right
      {640, 800, 0, 160, 639, 639},   // taller: bars above and below
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ResizeWindow(*frontEnd, c.width, c.height));
    frontEnd->Retrace(1, TakePicture());
    std::optional<WindowPixels> pixels = ReadWindowPixels(*frontEnd);
    ASSERT_TRUE(pixels);
    ASSERT_EQ(pixels->width, c.width);
    ASSERT_EQ(pixels->height, c.height);
    EXPECT_EQ(At(*pixels, c.left, c.top), yellow) << c.width << "x" << c.height;
    EXPECT_EQ(At(*pixels, c.right, c.bottom), white) << c.width << "x" << c.height;
    if (c.left > 0) {
      EXPECT_EQ(At(*pixels, c.left - 1, c.top), black);
    }
    if (c.right + 1 < c.width) {
      EXPECT_EQ(At(*pixels, c.right + 1, c.bottom), black);
    }
    if (c.top > 0) {
      EXPECT_EQ(At(*pixels, c.left, c.top - 1), black);
    }
    if (c.bottom + 1 < c.height) {
      EXPECT_EQ(At(*pixels, c.right, c.bottom + 1), black);
    }
  }
  frontEnd->Shutdown();
}

// Both ways to the window (its surface; the SDL renderer that --vsync takes
// on a GPU) show each change and keep the picture where nothing changed.
TEST_F(WindowFrontEndTest, BothWaysToTheWindowShowEveryChange) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  for (const bool surface : {true, false}) {
    SCOPED_TRACE(surface ? "window surface" : "renderer");
    ResetVga();
    ResetText();
    SDL_Window* window = SDL_CreateWindow("test", 0, 0, 960, 720, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    std::string error;
    std::unique_ptr<Presenter> presenter =
        surface ? MakeSurfacePresenter(window) : MakeRendererPresenter(window, false, false, error);
    ASSERT_TRUE(presenter) << error;
    const auto show = [&] {
      presenter->Present(TakePicture());
      return presenter->ReadPixels().value_or(WindowPixels{});
    };

    PaintQuarters();
    show();
    WindowPixels pixels = show();  // the same picture again
    ASSERT_EQ(pixels.width, 960);
    const Rgb8 red{255, 0, 0}, yellow{255, 255, 0}, cyan{0, 255, 255};
    EXPECT_EQ(At(pixels, 0, 0), yellow);
    EXPECT_EQ(At(pixels, 3, 0), red);
    EXPECT_EQ(At(pixels, 959, 719), (Rgb8{255, 255, 255}));

    MutableVga().dac[1] = {0, 63, 63};  // only a colour register
    pixels = show();
    EXPECT_EQ(At(pixels, 3, 0), cyan);

    VideoWindow()[1] = 5;  // only one byte
    pixels = show();
    EXPECT_EQ(At(pixels, 3, 0), yellow);
    EXPECT_EQ(At(pixels, 6, 0), cyan);

    MutableVga().mode = kModeText;
    for (auto& row : MutableText().cells)
      for (TextCell& cell : row) cell = {' ', 0x4F};
    show();
    MutableText().cells[0][0].attribute = 0x2F;  // only one cell
    pixels = show();
    EXPECT_EQ(At(pixels, 0, 0), kTextColours[2]);
    EXPECT_EQ(At(pixels, 959, 719), kTextColours[4]);

    presenter.reset();
    SDL_DestroyWindow(window);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(WindowFrontEndTest, LeavesSignalsToTheProgramAndClocksByDisplayWithVsync) {
  struct sigaction before {}, after {};
  struct sigaction none {};
  none.sa_handler = SIG_DFL;
  sigaction(SIGINT, &none, &before);
  std::unique_ptr<FrontEnd> frontEnd = Open(true);
  ASSERT_TRUE(frontEnd);
  sigaction(SIGINT, &before, &after);
  EXPECT_EQ(after.sa_handler, SIG_DFL) << "the window took over Ctrl+C";

  // Locked to the display, time moves only as the show waits.
  EXPECT_EQ(frontEnd->Now(), 0);
  frontEnd->SleepUntil(3 * kUnitsPerTick);
  EXPECT_EQ(frontEnd->Now(), 3 * kUnitsPerTick);
  PaintQuarters();
  frontEnd->Retrace(3, TakePicture());
  std::optional<WindowPixels> pixels = ReadWindowPixels(*frontEnd);
  ASSERT_TRUE(pixels);
  EXPECT_EQ(At(*pixels, 959, 719), (Rgb8{255, 255, 255}));
  frontEnd->Shutdown();
}

}  // namespace
}  // namespace platform
