// The CRT shader (platform/host/picture/crt.glsl) in the window's OpenGL
// presenter against the processor's scaler, on Mesa's software OpenGL under
// an X server of the test's own.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "crt_test_support.h"
#include "platform/host/picture/scaler.h"
#include "platform/host/window/presenter.h"
#include "platform/host/window/window_frontend.h"
#include "platform/host/window/window_layout.h"
#include "tests/support/x_server.h"

namespace platform {
namespace {

using testing_support::CrtCase;

class CrtShaderTest : public ::testing::Test {
 protected:
  // Large enough for the largest case's window.
  static void SetUpTestSuite() { server = ::testing_support::XServer::Start("2400x1800x24"); }
  static void TearDownTestSuite() { server.reset(); }

  void SetUp() override {
    if (!server) GTEST_SKIP() << "no Xvfb to open a window on";
    setenv("DISPLAY", server->display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    // Mesa's rasteriser on the processor, whatever GPU the machine has: the
    // same on every machine.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    // Tried again when SDL misses the X server (on a loaded machine it now and then does).
    const bool started =
        ::testing_support::TryFor(std::chrono::seconds(60), [] { return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; });
    ASSERT_TRUE(started) << SDL_GetError();
  }
  void TearDown() override {
    if (server) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  inline static std::optional<::testing_support::XServer> server;
};

struct Difference {
  int most = 0;       // the largest difference of a channel
  size_t count = 0;   // channel values that differ
  size_t values = 0;  // channel values compared
};

Difference Compare(const std::vector<uint8_t>& shown, const std::vector<uint8_t>& expected) {
  Difference d;
  d.values = expected.size();
  for (size_t i = 0; i < expected.size() && i < shown.size(); ++i) {
    const int diff = std::abs(int(shown[i]) - int(expected[i]));
    d.most = std::max(d.most, diff);
    d.count += diff != 0;
  }
  return d;
}

// The whole output as the processor draws it: the mode's area in black bars,
// the scaler with the CRT look inside.
std::vector<uint8_t> ProcessorCrt(const Picture& picture, ScaleMode mode, int width, int height) {
  std::vector<Rgb8> out(size_t(width) * height, Rgb8{0, 0, 0});
  const PictureArea area = PictureAreaFor(mode, width, height);
  Scaler({mode, true})
      .Draw(
          picture, [](Rgb8 c) { return c; }, out.data() + size_t(area.y) * width + area.x, width * 3, area.width,
          area.height);
  std::vector<uint8_t> rgb(out.size() * 3);
  std::memcpy(rgb.data(), out.data(), rgb.size());
  return rgb;
}

// Every case's picture through the shader and through the scaler: the same
// within the stated tolerance, and the look drawn (or not) as the scaler
// draws it, so the comparison is of the look itself.
TEST_F(CrtShaderTest, ShaderDrawsTheScalersCrtLook) {
  int most = 0;
  for (const CrtCase& c : testing_support::kCrtCases) {
    SCOPED_TRACE(c.name);
    SDL_Window* window = SDL_CreateWindow("crt", 0, 0, c.width, c.height, SDL_WINDOW_OPENGL);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    std::string error;
    std::unique_ptr<Presenter> presenter = MakeShaderPresenter(window, false, false, {c.mode, true}, error);
    if (!presenter) {
      SDL_DestroyWindow(window);
      GTEST_SKIP() << "no OpenGL for the shader: " << error;
    }
    const Picture picture = c.text ? testing_support::CrtTextPicture() : testing_support::CrtGraphicsPicture();
    presenter->Present(picture);
    const std::optional<WindowPixels> shown = presenter->ReadPixels();
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->width, c.width);
    ASSERT_EQ(shown->height, c.height);
    const std::vector<uint8_t> expected = ProcessorCrt(picture, c.mode, c.width, c.height);
    const Difference d = Compare(shown->rgb, expected);
    EXPECT_LE(d.most, testing_support::kCrtMaxLevelDifference);
    EXPECT_LE(double(d.count), testing_support::kCrtMaxDifferingShare * double(d.values));
    std::printf("[ crt      ] %s: at most %d level(s) apart, %zu of %zu channel values differ\n", c.name, d.most,
                d.count, d.values);
    most = std::max(most, d.most);
    presenter.reset();
    SDL_DestroyWindow(window);
  }
  std::printf("[ crt      ] the shader and the scaler: at most %d level(s) apart\n", most);
}

// The window with the look, made for OpenGL, shows the scaler's pixels
// exactly on software OpenGL, where it leaves the shader (which would cost
// many times the scaler's time there) for its surface.
TEST_F(CrtShaderTest, WindowWithTheLookShowsTheScalersPixelsOnSoftwareOpenGl) {
  WindowSettings options;
  options.scale = {ScaleMode::Sharp, true};
  options.width = 960;
  options.height = 720;
  std::string error;
  std::unique_ptr<FrontEnd> frontEnd;
  ::testing_support::TryFor(std::chrono::seconds(60), [&] {
    frontEnd = MakeWindowFrontEnd(options, error);
    return frontEnd != nullptr;
  });
  ASSERT_TRUE(frontEnd) << error;
  const Picture picture = testing_support::CrtGraphicsPicture();
  frontEnd->Retrace(1, picture);
  const std::optional<WindowPixels> shown = ReadWindowPixels(*frontEnd);
  ASSERT_TRUE(shown);
  ASSERT_EQ(shown->width, 960);
  ASSERT_EQ(shown->height, 720);
  EXPECT_EQ(Compare(shown->rgb, ProcessorCrt(picture, ScaleMode::Sharp, 960, 720)).count, 0u);
  frontEnd->Shutdown();
}

}  // namespace
}  // namespace platform
