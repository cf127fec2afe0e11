// What showing a picture costs, against the reference copy and the 14.27 ms
// between two retraces (bench_reference.h).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_reference.h"
#include "platform/machine/console.h"
#include "platform/machine/frontend.h"
#include "platform/machine/picture.h"
#include "platform/host/picture/scaler.h"
#include "platform/host/picture/text_render.h"
#include "platform/machine/vga.h"
#include "platform/host/window/window_frontend.h"

namespace {

using namespace platform;

// A busy screen: every character, every attribute.
void FillText() {
  for (int row = 0; row < kTextRows; ++row)
    for (int column = 0; column < kTextColumns; ++column)
      MutableText().cells[row][column] = {uint8_t(row * kTextColumns + column), uint8_t(row * 7 + column)};
}

void FillTextMode() {
  ResetVga();
  FillText();
}

void FillGraphics() {
  ResetVga();
  BiosSetVideoMode(kModeGraphics);
  for (uint32_t i = 0; i < kVisibleBytes; ++i) VideoWindow()[i] = uint8_t(i * 7 + i / 320);
}

void BM_RenderTextScreen(benchmark::State& state) {
  FillText();
  std::vector<uint8_t> rgb(kTextPixelWidth * kTextPixelHeight * 3);
  const bench::AgainstReference reference(state);
  for (auto _ : state) {
    RenderTextScreen(Text().cells, rgb.data());
    benchmark::DoNotOptimize(rgb.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RenderTextScreen);

// The processor's part of a present in a fullscreen 1920x1080 window: a new
// picture every retrace (a byte flipped, as the plasma and the tunnel give
// them) scaled into the 1440x1080 4:3 area in memory, without a window, in
// 32-bit pixels.
void ScaleInto1440(benchmark::State& state, ScaleSettings settings, void (*fill)(), void (*change)(int64_t tick)) {
  fill();
  Scaler scaler(settings);
  constexpr int kWidth = 1440, kHeight = 1080;
  std::vector<uint32_t> area(size_t(kWidth) * kHeight);
  const auto pack = [](Rgb8 c) { return 0xFF000000u | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue; };
  int64_t tick = 0;
  const bench::AgainstReference reference(state);
  for (auto _ : state) {
    change(++tick);
    scaler.Draw(TakePicture(), pack, area.data(), kWidth * 4, kWidth, kHeight);
    benchmark::DoNotOptimize(area.data());
    benchmark::ClobberMemory();
  }
}

void ChangeGraphics(int64_t tick);
void ChangeText(int64_t tick);

void BM_ScaleNearest1440(benchmark::State& state) {
  ScaleInto1440(state, {ScaleMode::Nearest, false}, FillGraphics, ChangeGraphics);
}
BENCHMARK(BM_ScaleNearest1440);
void BM_ScaleSharp1440(benchmark::State& state) {
  ScaleInto1440(state, {ScaleMode::Sharp, false}, FillGraphics, ChangeGraphics);
}
BENCHMARK(BM_ScaleSharp1440);
void BM_ScaleCrt1440(benchmark::State& state) {
  ScaleInto1440(state, {ScaleMode::Sharp, true}, FillGraphics, ChangeGraphics);
}
BENCHMARK(BM_ScaleCrt1440);
void BM_ScaleSharpText1440(benchmark::State& state) {
  ScaleInto1440(state, {ScaleMode::Sharp, false}, FillTextMode, ChangeText);
}
BENCHMARK(BM_ScaleSharpText1440);

// One retrace of the window as the show sees it, in real time: the picture
// taken and compared with the last one, scaled by nearest pixel into the window's 4:3
// area and sent to the display (without vertical sync), the window system's
// copy included. BM_PresentGraphics changes a colour register every retrace,
// so that every row is drawn again (the plasma, the tunnel); BM_PresentText
// flips a cell, whose text row is drawn again; the "Unchanged" cases are a wireframe effect's or a text screen's
// waits. Needs a display (scripts/bench starts Xvfb); the label gives the
// window's size.
void PresentInWindow(benchmark::State& state, void (*fill)(), void (*change)(int64_t tick)) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    state.SkipWithError("no display to open a window on");
    return;
  }
  std::string error;
  // Under a loaded Xvfb SDL now and then fails to reach the display and falls
  // back to its offscreen driver; a repetition that skips would end the run.
  std::unique_ptr<FrontEnd> window;
  for (int attempt = 0; attempt < 5 && !window; ++attempt) window = MakeWindowFrontEnd(WindowSettings{}, error);
  if (!window) {
    state.SkipWithError(error.c_str());
    return;
  }
  fill();
  window->Retrace(0, TakePicture());
  if (const std::optional<WindowPixels> pixels = ReadWindowPixels(*window))
    state.SetLabel(std::to_string(pixels->width) + "x" + std::to_string(pixels->height));
  int64_t tick = 0;
  {
    const bench::AgainstReference reference(state);
    for (auto _ : state) {
      if (change != nullptr) change(++tick);
      window->Retrace(tick, TakePicture());
    }
  }
  window->Shutdown();
}

// A colour register, as the plasma changes them every frame: every row of the
// picture is drawn again (the window draws only rows whose source changed).
void ChangeGraphics(int64_t tick) { MutableVga().dac[tick % 256].red ^= 1; }
void ChangeText(int64_t tick) { MutableText().cells[tick % kTextRows][tick % kTextColumns].character ^= 1; }

void BM_PresentGraphics(benchmark::State& state) { PresentInWindow(state, FillGraphics, ChangeGraphics); }
BENCHMARK(BM_PresentGraphics)->UseRealTime();

void BM_PresentGraphicsUnchanged(benchmark::State& state) { PresentInWindow(state, FillGraphics, nullptr); }
BENCHMARK(BM_PresentGraphicsUnchanged)->UseRealTime();

void BM_PresentText(benchmark::State& state) { PresentInWindow(state, FillTextMode, ChangeText); }
BENCHMARK(BM_PresentText)->UseRealTime();

void BM_PresentTextUnchanged(benchmark::State& state) { PresentInWindow(state, FillTextMode, nullptr); }
BENCHMARK(BM_PresentTextUnchanged)->UseRealTime();

}  // namespace
