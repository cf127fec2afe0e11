#include <gtest/gtest.h>
#include <png.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/record/capture.h"
#include "platform/host/sound/music.h"
#include "tests/support/program_runner.h"
#include "tests/support/sound_test_support.h"

#include "platform/machine/console.h"
#include "platform/host/picture/palette.h"
#include "platform/host/picture/scaler.h"
#include "platform/host/window/presenter.h"
#include "platform/host/window/sdl_keys.h"
#include "platform/host/window/window_layout.h"
#include "platform/host/picture/text_render.h"
#include "platform/machine/picture.h"
#include "platform/machine/vga.h"
#include "platform/host/window/viewer_keys.h"
#include "platform/host/window/window_frontend.h"
#include "platform/machine/keyboard.h"
#include "tests/support/program_runner.h"
#include "viewer_key_names.h"
#include "tests/support/x_server.h"

namespace platform {
namespace {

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

// A PNG file's pixels as RGB, whatever its colour type; nothing when it cannot be read.
std::optional<WindowPixels> ReadPngAsRgb(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  WindowPixels out;
  out.width = int(image.width);
  out.height = int(image.height);
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

// The rows of `part` that differ from those of `whole` from (x, y) on.
int DifferingRows(const WindowPixels& whole, int x, int y, const WindowPixels& part) {
  int differ = 0;
  for (int row = 0; row < part.height; ++row)
    differ += std::memcmp(&whole.rgb[(size_t(y + row) * whole.width + x) * 3], &part.rgb[size_t(row) * part.width * 3],
                          size_t(part.width) * 3) != 0
                  ? 1
                  : 0;
  return differ;
}

// An X server of our own for the window tests: started on a free display,
// ended with the suite.
class WindowFrontEndTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = testing_support::XServer::Start("1280x1024x24"); }
  static void TearDownTestSuite() { server.reset(); }

  void SetUp() override {
    if (!server) GTEST_SKIP() << "no Xvfb to open a window on";
    setenv("DISPLAY", server->display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ResetVga();
    ResetText();
  }

  // The window, tried again when SDL misses the X server (on a loaded
  // machine it now and then does).
  static std::unique_ptr<FrontEnd> OpenWindow(const WindowSettings& options, std::string& error,
                                              sound::NativeMusic* music = nullptr) {
    std::unique_ptr<FrontEnd> frontEnd;
    testing_support::TryFor(std::chrono::seconds(60), [&] {
      frontEnd = MakeWindowFrontEnd(options, error, music);
      return frontEnd != nullptr;
    });
    return frontEnd;
  }
  static bool StartVideo() {
    return testing_support::TryFor(std::chrono::seconds(60), [] { return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; });
  }

  // By nearest pixel, so that each window pixel's source is plain to see.
  std::unique_ptr<FrontEnd> Open(bool vsync, ScaleSettings scale = {ScaleMode::Nearest, false}) {
    WindowSettings options;
    options.vsync = vsync;
    options.scale = scale;
    std::string error;
    std::unique_ptr<FrontEnd> frontEnd = OpenWindow(options, error);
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

  std::unique_ptr<FrontEnd> OpenWith(WindowSettings options, sound::NativeMusic* music = nullptr) {
    options.scale = {ScaleMode::Nearest, false};
    std::string error;
    std::unique_ptr<FrontEnd> frontEnd = OpenWindow(options, error, music);
    EXPECT_TRUE(frontEnd) << error;
    return frontEnd;
  }

  // A key as the keyboard gives it to the window.
  static void Press(SDL_Scancode code, Uint16 mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = code;
    event.key.keysym.sym = SDL_GetKeyFromScancode(code);
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
  }

  // A key as the keyboard gives it to the window: the key, then the text it
  // types; `repeat` as the keyboard repeats a held key.
  static void Type(const testing_support::PressedKey& key, bool repeat = false) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = key.code;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key.code);
    event.key.keysym.mod = key.mod;
    SDL_PushEvent(&event);
    const std::string text = key.Text();
    if (text.empty()) return;
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    std::snprintf(typed.text.text, sizeof typed.text.text, "%s", text.c_str());
    SDL_PushEvent(&typed);
  }

  // Retraces until the window's drawable has this size; false after 60 s
  // (the X server resizes it in a moment, on a loaded machine in a second or two).
  static bool ReachesSize(FrontEnd& frontEnd, int width, int height) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limit) {
      frontEnd.Retrace(1, TakePicture());
      const std::optional<WindowPixels> pixels = ReadWindowPixels(frontEnd);
      if (pixels && pixels->width == width && pixels->height == height) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // SDL's audio driver for one test; the one before comes back after it.
  class AudioDriver {
   public:
    explicit AudioDriver(const char* name) {
      if (const char* before = std::getenv("SDL_AUDIODRIVER")) before_ = before;
      setenv("SDL_AUDIODRIVER", name, 1);
    }
    ~AudioDriver() {
      if (before_) setenv("SDL_AUDIODRIVER", before_->c_str(), 1);
      else unsetenv("SDL_AUDIODRIVER");
    }

   private:
    std::optional<std::string> before_;
  };

  // The show's module (or a tiny one) started on the Sound Blaster 16; the
  // audio device that plays it, 0 when none does.
  static SDL_AudioDeviceID StartMusic(sound::NativeMusic& music) {
    const std::vector<uint8_t> module = sound_test::ShowOrTinyModule();
    std::string error;
    if (!music.Load(module.data(), module.size(), error) ||
        !music.Start(sound::DefaultSettings(sound::Device::SoundBlaster16)))
      return 0;
    for (SDL_AudioDeviceID id = 1; id < 16; ++id)
      if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING) return id;
    return 0;
  }

  inline static std::optional<testing_support::XServer> server;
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
  constexpr ScaleSettings kNearest{ScaleMode::Nearest, false};
  ASSERT_TRUE(StartVideo()) << SDL_GetError();
  for (const bool surface : {true, false}) {
    SCOPED_TRACE(surface ? "window surface" : "renderer");
    ResetVga();
    ResetText();
    SDL_Window* window = SDL_CreateWindow("test", 0, 0, 960, 720, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    std::string error;
    std::unique_ptr<Presenter> presenter =
        surface ? MakeSurfacePresenter(window, kNearest) : MakeRendererPresenter(window, false, false, kNearest, error);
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

// The renderer's own scaling: sharp on the GPU (a whole multiple by nearest
// pixel, then linearly), so a pixel's middle keeps its colour; the CRT look
// drawn by the scaler at the window's size and shown as it is.
TEST_F(WindowFrontEndTest, RendererScalesSharpAndShowsTheScalersCrt) {
  ASSERT_TRUE(StartVideo()) << SDL_GetError();
  for (const bool crt : {false, true}) {
    SCOPED_TRACE(crt ? "crt" : "sharp");
    ResetVga();
    ResetText();
    SDL_Window* window = SDL_CreateWindow("test", 0, 0, 960, 720, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    std::string error;
    const ScaleSettings settings{ScaleMode::Sharp, crt};
    std::unique_ptr<Presenter> presenter = MakeRendererPresenter(window, false, false, settings, error);
    ASSERT_TRUE(presenter) << error;
    PaintQuarters();
    presenter->Present(TakePicture());
    const WindowPixels pixels = presenter->ReadPixels().value_or(WindowPixels{});
    ASSERT_EQ(pixels.width, 960);
    ASSERT_EQ(pixels.height, 720);
    if (!crt) {
      EXPECT_EQ(At(pixels, 240, 180), (Rgb8{255, 0, 0}));
      EXPECT_EQ(At(pixels, 720, 180), (Rgb8{0, 170, 0}));
      EXPECT_EQ(At(pixels, 240, 540), (Rgb8{0, 0, 85}));
      EXPECT_EQ(At(pixels, 720, 540), (Rgb8{255, 255, 255}));
    } else {
      std::vector<Rgb8> expected(size_t(960) * 720);
      Scaler(settings).Draw(
          TakePicture(), [](Rgb8 c) { return c; }, expected.data(), 960 * 3, 960, 720);
      int differ = 0;
      for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 960; ++x) differ += !(At(pixels, x, y) == expected[size_t(y) * 960 + x]);
      EXPECT_EQ(differ, 0);
    }
    presenter.reset();
    SDL_DestroyWindow(window);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// --window and --size open the window at that size; no size, asked for or
// dragged to, takes it below 320x240.
TEST_F(WindowFrontEndTest, WindowSizeAsAskedAndNeverBelow320x240) {
  struct Case {
    int width, height, openedWidth, openedHeight;
  };
  const Case cases[] = {{1000, 500, 1000, 500}, {100, 80, 320, 240}};
  for (const Case& c : cases) {
    WindowSettings options;
    options.width = c.width;
    options.height = c.height;
    std::string error;
    std::unique_ptr<FrontEnd> frontEnd = OpenWindow(options, error);
    ASSERT_TRUE(frontEnd) << error;
    frontEnd->Retrace(1, TakePicture());
    std::optional<WindowPixels> pixels = ReadWindowPixels(*frontEnd);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width, c.openedWidth) << c.width << "x" << c.height;
    EXPECT_EQ(pixels->height, c.openedHeight) << c.width << "x" << c.height;
    ResizeWindow(*frontEnd, 200, 100);
    frontEnd->Retrace(2, TakePicture());
    pixels = ReadWindowPixels(*frontEnd);
    ASSERT_TRUE(pixels);
    EXPECT_GE(pixels->width, 320) << c.width << "x" << c.height;
    EXPECT_GE(pixels->height, 240) << c.width << "x" << c.height;
    frontEnd->Shutdown();
  }
}

TEST_F(WindowFrontEndTest, LeavesSignalsToTheProgramAndKeepsTheShowsTimeWithVsync) {
  struct sigaction before {
  }, after{};
  struct sigaction none {};
  none.sa_handler = SIG_DFL;
  sigaction(SIGINT, &none, &before);
  std::unique_ptr<FrontEnd> frontEnd = Open(true);
  ASSERT_TRUE(frontEnd);
  sigaction(SIGINT, &before, &after);
  EXPECT_EQ(after.sa_handler, SIG_DFL) << "the window took over Ctrl+C";

  // Presented in step with the display; the machine's time moves only as
  // the show waits, to the retrace it waited for, whatever the display's rate.
  PaintQuarters();
  frontEnd->Retrace(0, TakePicture());
  std::optional<WindowPixels> pixels = ReadWindowPixels(*frontEnd);
  ASSERT_TRUE(pixels);
  EXPECT_EQ(At(*pixels, 959, 719), (Rgb8{255, 255, 255}));
  EXPECT_EQ(frontEnd->Now(), 0);
  frontEnd->SleepUntil(3 * kUnitsPerTick);
  EXPECT_EQ(frontEnd->Now(), 3 * kUnitsPerTick);
  frontEnd->Shutdown();
}

// The window under a window manager (openbox), as a desktop has it: the
// manager decides what fullscreen is. The viewer's keys arrive as SDL events.
class WindowManagerTest : public WindowFrontEndTest {
 protected:
  static void SetUpTestSuite() {
    WindowFrontEndTest::SetUpTestSuite();
    StartManager();
  }

  static void StartManager() {
    if (!server) return;
    manager = fork();
    if (manager == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      setenv("DISPLAY", server->display().c_str(), 1);
      if (freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
      if (freopen("/dev/null", "w", stderr) == nullptr) _exit(127);
      execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Ready once it manages new windows: it names itself on the root window
    // before it does (a window mapped in between would wait for it forever),
    // so a window of a probe's is mapped, and awaited with its frame.
    setenv("DISPLAY", server->display().c_str(), 1);
    if (manager > 0 && testing_support::TryFor(std::chrono::seconds(60), [] {
          return Run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
        })) {
      if (ManagesANewWindow()) return;
    }
    TearDownTestSuite();
  }

  // A window of xmessage's gets the manager's frame, and is gone again.
  static bool ManagesANewWindow() {
    const pid_t probe = fork();
    if (probe == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
      if (freopen("/dev/null", "w", stderr) == nullptr) _exit(127);
      execlp("xmessage", "xmessage", "-title", "tessarine-probe", "probe", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (probe < 0) return false;
    std::string id;
    const bool framed = testing_support::TryFor(std::chrono::seconds(60), [&] {
      const std::string info = Run("xwininfo -name tessarine-probe");
      const size_t at = info.find("Window id: 0x");
      if (at == std::string::npos) return false;
      id = info.substr(at + 11, info.find(' ', at + 11) - (at + 11));
      return Run("xprop -id " + id + " _NET_FRAME_EXTENTS").find(" = ") != std::string::npos;
    });
    kill(probe, SIGTERM);
    waitpid(probe, nullptr, 0);
    // Unmanaged: no longer listed (the manager leaves it named as the
    // active window until another one is).
    return framed && testing_support::TryFor(std::chrono::seconds(60), [&] {
             return Run("xprop -root _NET_CLIENT_LIST").find(id) == std::string::npos;
           });
  }

  static void TearDownTestSuite() {
    if (manager > 0) {
      kill(manager, SIGTERM);
      waitpid(manager, nullptr, 0);
    }
    manager = -1;
    WindowFrontEndTest::TearDownTestSuite();
  }

  void SetUp() override {
    WindowFrontEndTest::SetUp();
    if (manager <= 0) GTEST_SKIP() << "no openbox to manage the window";
  }

  static std::string Run(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
      char buffer[256];
      while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
      pclose(pipe);
    }
    return out;
  }

  // The active window's id ("0x..."); empty when there is none.
  static std::string ActiveWindow() {
    const std::string active = Run("xprop -root _NET_ACTIVE_WINDOW");
    const size_t id = active.find("0x");
    if (id == std::string::npos) return "";
    return active.substr(id, active.find_first_of(" ,\n", id) - id);
  }

  // The manager's state of the active window, e.g. "_NET_WM_STATE_FULLSCREEN".
  static std::string ManagerState() {
    const std::string id = ActiveWindow();
    return id.empty() ? "" : Run("xprop -id " + id + " _NET_WM_STATE");
  }

  inline static pid_t manager = -1;
};

TEST_F(WindowManagerTest, FullscreenAndAltEnterChangeTheWindowsState) {
  WindowSettings options;
  options.fullscreen = true;
  std::unique_ptr<FrontEnd> frontEnd = OpenWith(options);
  ASSERT_TRUE(frontEnd);
  PaintQuarters();
  EXPECT_TRUE(ReachesSize(*frontEnd, 1280, 1024)) << "--fullscreen: the whole screen";
  EXPECT_NE(ManagerState().find("_NET_WM_STATE_FULLSCREEN"), std::string::npos) << ManagerState();
  Press(SDL_SCANCODE_RETURN, KMOD_LALT);
  EXPECT_TRUE(ReachesSize(*frontEnd, 960, 720)) << "Alt+Enter: back to the window";
  EXPECT_EQ(ManagerState().find("_NET_WM_STATE_FULLSCREEN"), std::string::npos) << ManagerState();
  Press(SDL_SCANCODE_RETURN, KMOD_LALT);
  EXPECT_TRUE(ReachesSize(*frontEnd, 1280, 1024)) << "Alt+Enter: fullscreen again";
  EXPECT_NE(ManagerState().find("_NET_WM_STATE_FULLSCREEN"), std::string::npos) << ManagerState();
  frontEnd->Shutdown();
}

// Every window key of the viewer's table, as the keyboard gives it (the key,
// then the text it types), in a window under a manager: each does its row's
// action, and neither the key nor its text reaches the show's keyboard,
// where a key that is no viewer's, typed so, does.
TEST_F(WindowManagerTest, EveryViewerKeyOfTheTableActsAndNeverReachesTheShow) {
  namespace fs = std::filesystem;
  const fs::path dir = testing_support::MakeTempDir("viewer-keys");
  WindowSettings options;
  options.screenshotFolder = dir.string();
  std::unique_ptr<FrontEnd> frontEnd = OpenWith(options);
  ASSERT_TRUE(frontEnd);
  PaintQuarters();
  ASSERT_TRUE(ReachesSize(*frontEnd, 960, 720));
  ResetKeyboard();
  const auto titleHas = [&](const std::string& part) { return WindowTitle(*frontEnd).find(part) != std::string::npos; };
  int tick = 1, screenshots = 0, volume = 100;
  const auto retrace = [&] { frontEnd->Retrace(++tick, TakePicture()); };
  for (const ViewerKeyRow& row : ViewerKeyRows()) {
    for (const std::string_view name : row.window) {
      if (name.empty()) continue;
      SCOPED_TRACE(std::string(row.name) + " by " + std::string(name));
      const std::optional<testing_support::PressedKey> key = testing_support::PressedKeyOfName(name);
      ASSERT_TRUE(key) << "a key name the test does not know";
      switch (row.action) {
        case ViewerAction::kPause: {
          // Held in the retrace until the key comes again.
          bool sawPause = false;
          std::thread viewer([&] {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!(sawPause = titleHas("(paused)")) && std::chrono::steady_clock::now() < limit)
              std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Type(*key);
          });
          Type(*key);
          retrace();
          viewer.join();
          EXPECT_TRUE(sawPause) << WindowTitle(*frontEnd);
          retrace();
          EXPECT_FALSE(titleHas("(paused)")) << WindowTitle(*frontEnd);
          break;
        }
        case ViewerAction::kMute:
          Type(*key);
          retrace();
          EXPECT_TRUE(titleHas("(muted)")) << WindowTitle(*frontEnd);
          Type(*key);
          retrace();
          EXPECT_FALSE(titleHas("(muted)")) << WindowTitle(*frontEnd);
          break;
        case ViewerAction::kFullscreen:
          Type(*key);
          EXPECT_TRUE(ReachesSize(*frontEnd, 1280, 1024)) << "fullscreen";
          EXPECT_NE(ManagerState().find("_NET_WM_STATE_FULLSCREEN"), std::string::npos) << ManagerState();
          Type(*key);
          EXPECT_TRUE(ReachesSize(*frontEnd, 960, 720)) << "back to the window";
          break;
        case ViewerAction::kScreenshot:
        case ViewerAction::kRawScreenshot: {
          Type(*key);
          retrace();
          char file[32];
          std::snprintf(file, sizeof file, "tessarine-%04d.png", ++screenshots);
          const std::string kind = row.action == ViewerAction::kScreenshot ? "(as seen 960x720)" : "(raw 320x200)";
          EXPECT_TRUE(titleHas(std::string("saved ") + file + " " + kind)) << WindowTitle(*frontEnd);
          EXPECT_TRUE(fs::exists(dir / file)) << file;
          break;
        }
        case ViewerAction::kVolumeUp:
        case ViewerAction::kVolumeDown:
          // Down first, so that up has room to go.
          for (const int step : {-ViewerVolumeStep(), ViewerVolumeStep()}) {
            const bool up = step > 0;
            if (up != (row.action == ViewerAction::kVolumeUp)) {
              const ViewerKeyRow& other = *std::ranges::find(
                  ViewerKeyRows(), up ? ViewerAction::kVolumeUp : ViewerAction::kVolumeDown, &ViewerKeyRow::action);
              Type(*testing_support::PressedKeyOfName(other.window[0]));
            } else {
              Type(*key);
            }
            retrace();
            volume += step;
            EXPECT_TRUE(titleHas("volume " + std::to_string(volume) + " %")) << WindowTitle(*frontEnd);
          }
          break;
      }
      retrace();
      EXPECT_FALSE(KeyPressed()) << "the key reached the show";
      if (KeyPressed()) {
        EXPECT_EQ(ReadKey(), 0) << "the key the show got";
      }
    }
  }
  // Held: the volume keys step again as the keyboard repeats them, the others do not.
  const auto keyOf = [](ViewerAction action) {
    const auto row = std::ranges::find(ViewerKeyRows(), action, &ViewerKeyRow::action);
    return *testing_support::PressedKeyOfName(row->window[0]);
  };
  Type(keyOf(ViewerAction::kVolumeDown));
  Type(keyOf(ViewerAction::kVolumeDown), true);
  retrace();
  EXPECT_TRUE(titleHas("volume " + std::to_string(100 - 2 * ViewerVolumeStep()) + " %")) << WindowTitle(*frontEnd);
  Type(keyOf(ViewerAction::kVolumeUp));
  Type(keyOf(ViewerAction::kVolumeUp), true);
  retrace();
  EXPECT_TRUE(titleHas("volume 100 %")) << WindowTitle(*frontEnd);
  Type(keyOf(ViewerAction::kMute));
  Type(keyOf(ViewerAction::kMute), true);
  retrace();
  EXPECT_TRUE(titleHas("(muted)")) << WindowTitle(*frontEnd);
  Type(keyOf(ViewerAction::kMute));
  retrace();
  EXPECT_FALSE(titleHas("(muted)")) << WindowTitle(*frontEnd);
  EXPECT_FALSE(KeyPressed()) << "a held key reached the show";

  Type({SDLK_x, KMOD_NONE});
  retrace();
  ASSERT_TRUE(KeyPressed()) << "a key that is no viewer's";
  EXPECT_EQ(ReadKey(), *KeyFromName("x"));
  frontEnd->Shutdown();
  fs::remove_all(dir);
}

// Pause: the retrace after the key holds its picture until the key comes
// again, the machine's clock leaves the pause out, the audio device (and the
// music, which renders as it asks) stands still, and the title says so.
TEST_F(WindowFrontEndTest, PauseHoldsThePictureTheClockAndTheMusic) {
  const AudioDriver dummy("dummy");
  sound::NativeMusic music;
  std::unique_ptr<FrontEnd> frontEnd = OpenWith(WindowSettings{}, &music);
  ASSERT_TRUE(frontEnd);
  const SDL_AudioDeviceID device = StartMusic(music);
  ASSERT_NE(device, 0u) << "no audio device playing";

  PaintQuarters();
  frontEnd->Retrace(1, TakePicture());
  const int64_t before = frontEnd->Now();
  Press(SDL_SCANCODE_P);
  SDL_AudioStatus during = SDL_AUDIO_STOPPED;
  std::string titleDuring;
  std::thread viewer([&] {
    // Once the pause has stopped the audio device, it lasts a second.
    testing_support::TryFor(std::chrono::seconds(60),
                            [&] { return SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_PAUSED; });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    during = SDL_GetAudioDeviceStatus(device);
    titleDuring = WindowTitle(*frontEnd);
    Press(SDL_SCANCODE_PAUSE);
  });
  VideoWindow()[1] ^= 1;  // a new picture for the retrace that pauses
  const auto start = std::chrono::steady_clock::now();
  frontEnd->Retrace(2, TakePicture());
  const auto held = std::chrono::steady_clock::now() - start;
  viewer.join();
  const int64_t after = frontEnd->Now();

  EXPECT_GE(held, std::chrono::seconds(1)) << "no further retrace while paused";
  // The clock leaves out the paused second: what it counted falls short of
  // the time held by at least half of it (the rest allows for a loaded
  // machine's delays around the pause; a clock that went on falls short by nothing).
  const int64_t heldUnits = std::chrono::duration_cast<std::chrono::milliseconds>(held).count() * kUnitsPerMillisecond;
  EXPECT_LT(after - before, heldUnits - 500 * kUnitsPerMillisecond) << "the clock went on while paused";
  EXPECT_EQ(during, SDL_AUDIO_PAUSED);
  EXPECT_EQ(SDL_GetAudioDeviceStatus(device), SDL_AUDIO_PLAYING);
  EXPECT_NE(titleDuring.find("paused"), std::string::npos) << titleDuring;
  EXPECT_EQ(WindowTitle(*frontEnd).find("paused"), std::string::npos) << WindowTitle(*frontEnd);
  music.Stop();
  frontEnd->Shutdown();
  frontEnd.reset();
}

// Where the music is heard by nobody: its samples are asked for by the test.
class AskedSink final : public sound::AudioSink {
 public:
  bool Open(sound::NativeMusic&) override { return true; }
  bool Close() override { return false; }
};

// The mute and volume keys scale only what the audio device plays: the music
// renders on as before. SDL's disk driver writes what the device plays to a
// file, one device buffer after the other; each is the music's own samples
// (rendered again here, the same buffers from the same start) at 100 %, then
// at 90 % after the volume key down, silent after the mute key, 90 % after it
// again and 100 % after the volume key up.
TEST_F(WindowFrontEndTest, MuteAndVolumeScaleOnlyWhatIsHeard) {
  namespace fs = std::filesystem;
  const fs::path dir = testing_support::MakeTempDir("heard");
  const fs::path heard = dir / "heard.raw";
  std::map<std::string, std::string> saved;
  for (const char* name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE"})
    if (const char* value = std::getenv(name)) saved[name] = value;
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", heard.c_str(), 1);
  const auto keyOf = [](ViewerAction action) {
    return *testing_support::PressedKeyOfName(
        std::ranges::find(ViewerKeyRows(), action, &ViewerKeyRow::action)->window[0]);
  };
  const int step = ViewerVolumeStep();
  struct Step {
    std::optional<ViewerAction> key;
    int percent;
  };
  const Step steps[] = {{std::nullopt, 100},
                        {ViewerAction::kVolumeDown, 100 - step},
                        {ViewerAction::kMute, 0},
                        {ViewerAction::kMute, 100 - step},
                        {ViewerAction::kVolumeUp, 100}};
  const std::vector<uint8_t> module = sound_test::ShowOrTinyModule();
  const sound::DeviceSettings settings = sound::DefaultSettings(sound::Device::SoundBlaster16);
  constexpr size_t kBlock = 1024 * 2;  // samples in a device buffer (1024 stereo frames)
  constexpr uintmax_t kBlockBytes = kBlock * 2;
  uintmax_t played = 0;
  {
    sound::NativeMusic music;
    std::unique_ptr<FrontEnd> frontEnd = OpenWith(WindowSettings{}, &music);
    ASSERT_TRUE(frontEnd);
    std::string error;
    ASSERT_TRUE(music.Load(module.data(), module.size(), error)) << error;
    ASSERT_TRUE(music.Start(settings));
    PaintQuarters();
    int tick = 0;
    const auto fileSize = [&] {
      std::error_code ignored;
      const uintmax_t size = fs::file_size(heard, ignored);
      return ignored ? 0 : size;
    };
    for (const Step& s : steps) {
      if (s.key) Type(keyOf(*s.key));
      frontEnd->Retrace(++tick, TakePicture());
      // A few buffers at this volume, beyond the one the key may have come in.
      const uintmax_t from = fileSize();
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (fileSize() < from + 6 * kBlockBytes && std::chrono::steady_clock::now() < limit) {
        frontEnd->Retrace(++tick, TakePicture());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ASSERT_GE(fileSize(), from + 6 * kBlockBytes) << "the device plays no more";
    }
    // Before the stop's ramp: only the buffers played whole till now.
    played = fileSize() / kBlockBytes * kBlockBytes;
    music.Stop();
    frontEnd->Shutdown();
  }
  const std::string bytes = testing_support::ReadWholeFile(heard);
  ASSERT_GE(bytes.size(), played);
  const size_t blocks = played / kBlockBytes;

  sound::NativeMusic again;
  AskedSink asked;
  again.SetSink(&asked);
  std::string error;
  ASSERT_TRUE(again.Load(module.data(), module.size(), error)) << error;
  ASSERT_TRUE(again.Start(settings));
  // Each buffer's volume: the step it belongs to, in order, every step found.
  size_t at = 0;
  std::vector<size_t> stepBlocks(std::size(steps), 0);
  std::vector<int16_t> own(kBlock), played16(kBlock);
  const auto scaled = [](int16_t sample, int percent) { return int16_t(sample * percent / 100); };
  const auto isAt = [&](int percent) {
    for (size_t i = 0; i < kBlock; ++i)
      if (played16[i] != scaled(own[i], percent)) return false;
    return true;
  };
  for (size_t b = 0; b < blocks; ++b) {
    again.Render(own.data(), kBlock / 2);
    std::memcpy(played16.data(), bytes.data() + b * kBlockBytes, kBlockBytes);
    if (!isAt(steps[at].percent)) {
      ASSERT_TRUE(at + 1 < std::size(steps) && isAt(steps[at + 1].percent))
          << "buffer " << b << " of " << blocks << " is neither at " << steps[at].percent << " %"
          << (at + 1 < std::size(steps) ? " nor at " + std::to_string(steps[at + 1].percent) + " %" : "");
      ++at;
    }
    ++stepBlocks[at];
  }
  again.Stop();
  again.SetSink(nullptr);
  for (size_t i = 0; i < std::size(steps); ++i)
    EXPECT_GE(stepBlocks[i], 3u) << "buffers at step " << i << " (" << steps[i].percent << " %)";
  for (const char* name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE"}) {
    if (saved.count(name)) setenv(name, saved[name].c_str(), 1);
    else unsetenv(name);
  }
  fs::remove_all(dir);
}

// The show's clock is the music as heard. A device call held back 200 ms
// (the device locked, as a starved output is) holds the pictures until their
// music comes; a picture loop stalled for 400 ms then runs every retrace that
// came due at once and shows only the latest, with its own picture.
TEST_F(WindowFrontEndTest, PicturesFollowTheSoundThroughALateCallAndAStall) {
  const AudioDriver dummy("dummy");
  sound::NativeMusic music;
  std::unique_ptr<FrontEnd> frontEnd = OpenWith(WindowSettings{}, &music);
  ASSERT_TRUE(frontEnd);
  const SDL_AudioDeviceID device = StartMusic(music);
  ASSERT_NE(device, 0u) << "no audio device playing";

  // Each retrace's picture is its own: colour register 1 spells the tick.
  MutableVga().mode = kModeGraphics;
  std::memset(VideoWindow(), 1, kVisibleBytes);
  const auto colourOf = [](int64_t tick) { return Rgb6{uint8_t(tick % 64), uint8_t(tick / 64 % 64), 63}; };
  int64_t tick = 0;
  const auto retrace = [&] {
    ++tick;
    frontEnd->SleepUntil(tick * kUnitsPerTick);
    MutableVga().dac[1] = colourOf(tick);
    frontEnd->Retrace(tick, TakePicture());
  };
  // How far the show's clock stands behind the steady clock.
  const auto start = std::chrono::steady_clock::now();
  const auto lag = [&] {
    const double steady = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return steady - double(ShowClockTime(*frontEnd)) / kUnitsPerMillisecond;
  };
  while (tick < 70) retrace();
  const double before = lag();

  {
    std::thread starve([&] {
      SDL_LockAudioDevice(device);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      SDL_UnlockAudioDevice(device);
    });
    const int64_t until = tick + 70;
    while (tick < until) retrace();
    starve.join();
    while (tick < until + 35) retrace();
  }
  EXPECT_GT(lag() - before, 150) << "the pictures did not wait for the music held back";

  // The picture loop stalls; the music plays on.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const int64_t stalledAt = tick;
  do {
    retrace();
  } while (PresentedRetrace(*frontEnd) <= stalledAt && tick < stalledAt + 500);
  EXPECT_EQ(PresentedRetrace(*frontEnd), tick) << "a retrace presented late";
  EXPECT_GE(tick - stalledAt, 20) << "the retraces due after the stall were shown one by one";
  const std::optional<WindowPixels> pixels = ReadWindowPixels(*frontEnd);
  ASSERT_TRUE(pixels);
  EXPECT_EQ(At(*pixels, 480, 360), WidenPalette(TakePicture().colours)[1]) << "not the latest retrace's picture";

  music.Stop();
  frontEnd->Shutdown();
  frontEnd.reset();
}

// A computer without an audio output: the music starts (the card has not
// failed) and the title says the show goes on without sound.
TEST_F(WindowFrontEndTest, WithoutAnAudioOutputTheTitleSaysNoSound) {
  const AudioDriver none("nonexistent");
  sound::NativeMusic music;
  std::unique_ptr<FrontEnd> frontEnd = OpenWith(WindowSettings{}, &music);
  ASSERT_TRUE(frontEnd);
  EXPECT_EQ(WindowTitle(*frontEnd), "tessarine");
  const std::vector<uint8_t> module = sound_test::ShowOrTinyModule();
  std::string error;
  ASSERT_TRUE(music.Load(module.data(), module.size(), error)) << error;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(music.Start(sound::DefaultSettings(sound::Device::SoundBlaster16)));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("no sound"), std::string::npos) << err;
  EXPECT_EQ(WindowTitle(*frontEnd), "tessarine (no sound)");
  music.Stop();
  frontEnd->Shutdown();
  frontEnd.reset();
}

// Shift+F12: the picture as the capture writes that tick's, in the folder the
// program started in, numbered; a folder it cannot write to is reported in
// the title and the show goes on.
TEST_F(WindowFrontEndTest, ShiftF12SavesThePictureAsTheCaptureDoes) {
  namespace fs = std::filesystem;
  const fs::path dir = testing_support::MakeTempDir("screenshot");
  WindowSettings options;
  options.screenshotFolder = dir.string();
  std::unique_ptr<FrontEnd> frontEnd = OpenWith(options);
  ASSERT_TRUE(frontEnd);
  Capture capture;
  std::string error;
  ASSERT_TRUE(capture.Open((dir / "capture").string(), error)) << error;

  PaintQuarters();
  frontEnd->Retrace(1, TakePicture());
  capture.Tick(1, TakePicture());
  Press(SDL_SCANCODE_F12, KMOD_LSHIFT);
  frontEnd->Retrace(2, TakePicture());
  EXPECT_NE(WindowTitle(*frontEnd).find("saved tessarine-0001.png (raw 320x200)"), std::string::npos)
      << WindowTitle(*frontEnd);

  MutableVga().mode = kModeText;
  MutableText().cells[3][4] = {'Q', 0x1E};
  frontEnd->Retrace(3, TakePicture());
  capture.Tick(3, TakePicture());
  Press(SDL_SCANCODE_F12, KMOD_LSHIFT);
  frontEnd->Retrace(4, TakePicture());
  ASSERT_TRUE(capture.Finish(error)) << error;
  frontEnd->Shutdown();

  using testing_support::ReadWholeFile;
  EXPECT_EQ(ReadWholeFile(dir / "tessarine-0001.png"), ReadWholeFile(dir / "capture" / "000001.png"));
  EXPECT_EQ(ReadWholeFile(dir / "tessarine-0002.png"), ReadWholeFile(dir / "capture" / "000003.png"));
  EXPECT_FALSE(ReadWholeFile(dir / "tessarine-0002.png").empty());

  options.screenshotFolder = (dir / "missing" / "folder").string();
  frontEnd = OpenWith(options);
  ASSERT_TRUE(frontEnd);
  frontEnd->Retrace(1, TakePicture());
  Press(SDL_SCANCODE_F12, KMOD_LSHIFT);
  frontEnd->Retrace(2, TakePicture());
  EXPECT_NE(WindowTitle(*frontEnd).find("cannot write"), std::string::npos) << WindowTitle(*frontEnd);
  frontEnd->Retrace(3, TakePicture());
  frontEnd->Shutdown();
  fs::remove_all(dir);
}

// F12: the picture as the window shows it, the scaler's at the window's
// size in its mode, without the bars: 4:3, or integer mode's multiples.
TEST_F(WindowFrontEndTest, F12SavesThePictureAsTheWindowShowsIt) {
  namespace fs = std::filesystem;
  struct Case {
    ScaleSettings scale;
    int width, height;
    PictureArea shown;
  };
  const Case cases[] = {
      {{ScaleMode::Sharp, false}, 1000, 600, {100, 0, 800, 600}},
      {{ScaleMode::Sharp, true}, 1240, 900, {20, 0, 1200, 900}},  // with the CRT look
      {{ScaleMode::Integer, false}, 1000, 700, {20, 50, 960, 600}},
  };
  for (const Case& c : cases) {
    const std::string name =
        std::string(ScaleModeName(c.scale.mode)) + (c.scale.crt ? "+crt " : " ") + std::to_string(c.width);
    const fs::path dir = testing_support::MakeTempDir("seen");
    WindowSettings options;
    options.screenshotFolder = dir.string();
    options.scale = c.scale;
    options.width = c.width;
    options.height = c.height;
    std::string error;
    std::unique_ptr<FrontEnd> frontEnd = OpenWindow(options, error);
    ASSERT_TRUE(frontEnd) << error;
    PaintQuarters();
    frontEnd->Retrace(1, TakePicture());
    const std::optional<WindowPixels> window = ReadWindowPixels(*frontEnd);
    ASSERT_TRUE(window);
    ASSERT_EQ(window->width, c.width) << name;
    Press(SDL_SCANCODE_F12);
    frontEnd->Retrace(2, TakePicture());
    const std::string size = std::to_string(c.shown.width) + "x" + std::to_string(c.shown.height);
    EXPECT_NE(WindowTitle(*frontEnd).find("saved tessarine-0001.png (as seen " + size + ")"), std::string::npos)
        << WindowTitle(*frontEnd);
    frontEnd->Shutdown();
    const std::optional<WindowPixels> saved = ReadPngAsRgb(dir / "tessarine-0001.png");
    ASSERT_TRUE(saved) << name;
    ASSERT_EQ(saved->width, c.shown.width) << name;
    ASSERT_EQ(saved->height, c.shown.height) << name;
    EXPECT_EQ(DifferingRows(*window, c.shown.x, c.shown.y, *saved), 0) << name;
    fs::remove_all(dir);
  }
}

// Integer mode in a window wider than 4:3: the largest multiple the window
// holds, 3 x 3, not the 2 x 2 of its 4:3 area.
TEST_F(WindowFrontEndTest, IntegerModeTakesTheLargestMultipleTheWindowHolds) {
  WindowSettings options;
  options.scale = {ScaleMode::Integer, false};
  options.width = 1000;
  options.height = 700;
  std::string error;
  std::unique_ptr<FrontEnd> frontEnd = OpenWindow(options, error);
  ASSERT_TRUE(frontEnd) << error;
  PaintQuarters();
  frontEnd->Retrace(1, TakePicture());
  const std::optional<WindowPixels> pixels = ReadWindowPixels(*frontEnd);
  ASSERT_TRUE(pixels);
  ASSERT_EQ(pixels->width, 1000);
  ASSERT_EQ(pixels->height, 700);
  const Rgb8 black{0, 0, 0}, yellow{255, 255, 0}, red{255, 0, 0}, white{255, 255, 255};
  // 960x600 at (20, 50): every picture pixel 3 x 3.
  EXPECT_EQ(At(*pixels, 20, 50), yellow);
  EXPECT_EQ(At(*pixels, 22, 52), yellow);
  EXPECT_EQ(At(*pixels, 23, 50), red);
  EXPECT_EQ(At(*pixels, 979, 649), white);
  EXPECT_EQ(At(*pixels, 19, 50), black);
  EXPECT_EQ(At(*pixels, 20, 49), black);
  EXPECT_EQ(At(*pixels, 980, 649), black);
  EXPECT_EQ(At(*pixels, 979, 650), black);
  frontEnd->Shutdown();
}

TEST_F(WindowManagerTest, MinimumSizeReachesTheWindowManager) {
  std::unique_ptr<FrontEnd> frontEnd = OpenWith(WindowSettings{});
  ASSERT_TRUE(frontEnd);
  frontEnd->Retrace(1, TakePicture());
  const std::string hints = Run("xprop -id " + ActiveWindow() + " WM_NORMAL_HINTS");
  EXPECT_NE(hints.find("minimum size: 320 by 240"), std::string::npos) << hints;
  frontEnd->Shutdown();
}

// The whole program in a window, from its start until Stop.
class ProgramInWindow {
 public:
  ProgramInWindow(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                  const std::filesystem::path& dir)
      : dir_(dir) {
    std::vector<std::string> words = {TESSARINE_BINARY, "--data", TESSARINE_ASSETS};
    words.insert(words.end(), args.begin(), args.end());
    const std::vector<std::string> env = testing_support::ChildEnvironment(environment);
    const std::vector<char*> argv = testing_support::ExecArray(words), envp = testing_support::ExecArray(env);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const int err = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in, STDIN_FILENO);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    for (int fd : {in, out, err}) close(fd);
  }
  ~ProgramInWindow() { Stop(); }

  // As a desktop's logout would end it: SIGTERM. The exit status.
  int Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int raw = 0;
      waitpid(pid_, &raw, 0);
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      pid_ = -1;
    }
    return status_;
  }
  bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
  std::string Err() const { return testing_support::ReadWholeFile(dir_ / "err"); }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int status_ = -1;
};

// A desktop as users have it: a 1920x1080 screen and a window manager.
class FullHdDesktopTest : public WindowManagerTest {
 protected:
  static void SetUpTestSuite() {
    server = testing_support::XServer::Start("1920x1080x24");
    StartManager();
  }

  // Our window's id once the manager has framed it (its frame extents are
  // set), waiting up to 60 s; empty if it never came.
  static std::string FramedWindow(const ProgramInWindow& program) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limit && program.Running()) {
      const std::string id = ActiveWindow();
      if (!id.empty() && Run("xprop -id " + id + " WM_CLASS").find("org.example.Tessarine") != std::string::npos &&
          Run("xprop -id " + id + " _NET_FRAME_EXTENTS").find(" = ") != std::string::npos)
        return id;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
  }

  // A number after `label` in a tool's output ("Width: 960"), or -1.
  static int NumberAfter(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + label.size());
  }
};

// --size 5 asks for 1600x1200: on a 1080-line screen the largest multiple
// of 320x240 that fits with the manager's frame, and a line that says so.
TEST_F(FullHdDesktopTest, SizeFiveFitsTheScreen) {
  const std::filesystem::path dir = testing_support::MakeTempDir("size-five");
  ProgramInWindow program({"--size", "5"}, {"SDL_AUDIODRIVER=dummy"}, dir);
  const std::string id = FramedWindow(program);
  ASSERT_FALSE(id.empty()) << program.Err();
  // The frame's left, right, top and bottom, then where the window is once it has settled.
  std::string geometry;
  int width = 0, height = 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < limit && width != 1280) {
    geometry = Run("xwininfo -id " + id);
    width = NumberAfter(geometry, "Width: ");
    height = NumberAfter(geometry, "Height: ");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string extents = Run("xprop -id " + id + " _NET_FRAME_EXTENTS");
  int left = 0, right = 0, top = 0, bottom = 0;
  ASSERT_EQ(std::sscanf(extents.c_str() + extents.find('=') + 1, "%d, %d, %d, %d", &left, &right, &top, &bottom), 4)
      << extents;
  const int x = NumberAfter(geometry, "Absolute upper-left X: "), y = NumberAfter(geometry, "Absolute upper-left Y: ");
  EXPECT_EQ(width, 1280) << geometry;
  EXPECT_EQ(height, 960) << geometry;
  EXPECT_GE(x - left, 0) << geometry << extents;
  EXPECT_GE(y - top, 0) << geometry << extents;
  EXPECT_LE(x + width + right, 1920) << geometry << extents;
  EXPECT_LE(y + height + bottom, 1080) << geometry << extents;
  EXPECT_EQ(program.Stop(), 128 + SIGTERM);
  EXPECT_NE(program.Err().find("a 1600x1200 window does not fit the desktop's"), std::string::npos) << program.Err();
  EXPECT_NE(program.Err().find("opened at 1280x960"), std::string::npos) << program.Err();
  std::filesystem::remove_all(dir);
}

// F12's picture is what the screen shows: the window's own pixels on the X
// server (ImageMagick's import), the picture's part of them.
TEST_F(FullHdDesktopTest, F12WritesWhatTheScreenShows) {
  namespace fs = std::filesystem;
  const fs::path dir = testing_support::MakeTempDir("f12-screen");
  for (const bool crt : {false, true}) {
    SCOPED_TRACE(crt ? "crt" : "sharp");
    ResetVga();
    WindowSettings options;
    options.screenshotFolder = dir.string();
    options.scale = {ScaleMode::Sharp, crt};
    options.width = 1400;
    options.height = 1000;
    std::string error;
    std::unique_ptr<FrontEnd> frontEnd = OpenWindow(options, error);
    ASSERT_TRUE(frontEnd) << error;
    PaintQuarters();
    ASSERT_TRUE(ReachesSize(*frontEnd, 1400, 1000));
    Press(SDL_SCANCODE_F12);
    frontEnd->Retrace(2, TakePicture());
    const fs::path screen = dir / (crt ? "screen-crt.png" : "screen.png");
    Run("import -window " + ActiveWindow() + " png24:" + screen.string());
    frontEnd->Shutdown();
    const fs::path saved = dir / (crt ? "tessarine-0002.png" : "tessarine-0001.png");
    const std::optional<WindowPixels> picture = ReadPngAsRgb(saved), shot = ReadPngAsRgb(screen);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(shot) << "import wrote no picture of the window";
    ASSERT_EQ(shot->width, 1400);
    ASSERT_EQ(shot->height, 1000);
    EXPECT_EQ(picture->width, 1333);  // 4:3
    EXPECT_EQ(picture->height, 1000);
    EXPECT_EQ(DifferingRows(*shot, 33, 0, *picture), 0);
  }
  fs::remove_all(dir);
}

// A settings file that names the device: the menu is answered and the show
// plays through the Sound Blaster 16 with no key pressed. What the window's
// audio device is given (SDL's disk driver writes it to a file) is, from the
// music's first sample on, the headless run's with that card.
TEST_F(FullHdDesktopTest, SettingsFilesDeviceStartsTheShowInTheWindow) {
  namespace fs = std::filesystem;
  const fs::path dir = testing_support::MakeTempDir("window-device");
  fs::create_directories(dir / "config/tessarine");
  std::ofstream(dir / "config/tessarine/tessarine.conf") << "device = blaster-16\n";
  const std::string blaster = "BLASTER=A240 I5 D3 H6 T6";
  const fs::path heard = dir / "heard.raw";
  // The music's bytes after the silence before it.
  const auto music = [](const std::string& bytes, size_t from) {
    const size_t first = bytes.find_first_not_of('\0', from);
    return first == std::string::npos ? std::string() : bytes.substr(first / 4 * 4);
  };
  constexpr size_t kHalfSecond = 44100 / 2 * 4;
  {
    ProgramInWindow program({},
                            {"XDG_CONFIG_HOME=" + (dir / "config").string(), blaster, "SDL_AUDIODRIVER=disk",
                             "SDL_DISKAUDIOFILE=" + heard.string()},
                            dir);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < limit && program.Running() &&
           music(testing_support::ReadWholeFile(heard), 0).size() < 2 * kHalfSecond)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(program.Stop(), 128 + SIGTERM) << program.Err();
  }
  const std::string window = music(testing_support::ReadWholeFile(heard), 0);
  ASSERT_GE(window.size(), kHalfSecond) << "the music did not start";
  std::map<std::string, std::string> headless;
  for (const char* device : {"blaster-16", "blaster"}) {
    const auto run = testing_support::RunTessarine({"--headless", "--data", TESSARINE_ASSETS, "--device", device,
                                                    "--to", "intro", "--capture", (dir / device).string()},
                                                   {blaster});
    ASSERT_EQ(run.status, 0) << run.err;
    headless[device] = music(testing_support::ReadWholeFile(dir / device / "audio.wav"), 44);
    ASSERT_GE(headless[device].size(), kHalfSecond) << device;
  }
  EXPECT_TRUE(window.compare(0, kHalfSecond, headless["blaster-16"], 0, kHalfSecond) == 0);
  EXPECT_FALSE(window.compare(0, kHalfSecond, headless["blaster"], 0, kHalfSecond) == 0);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace platform
