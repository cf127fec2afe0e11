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
#include "platform/host/picture/nearest_scale.h"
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

// The processor's part of a graphics present: 64000 palette lookups scaled
// by nearest pixel into a 960x720 area in memory, without a window.
void BM_ScaleGraphics(benchmark::State& state) {
  FillGraphics();
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = 0xFF000000u | uint32_t(i) * 0x010101u;
  const NearestScale scale(kGraphicsWidth, kGraphicsHeight, 960, 720);
  std::vector<uint32_t> area(960 * 720);
  const bench::AgainstReference reference(state);
  for (auto _ : state) {
    scale.DrawIndexed(VideoWindow(), colours, area.data(), 960 * 4);
    benchmark::DoNotOptimize(area.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ScaleGraphics);

// One retrace of the window as the show sees it, in real time: the picture
// taken and compared with the last one, scaled by nearest pixel into the window's 4:3
// area and sent to the display (without vertical sync), the window system's
// copy included. BM_PresentGraphics and BM_PresentText flip a byte or a cell
// every retrace, so that nothing is taken from the last one (the plasma, the
// tunnel); the "Unchanged" cases are a wireframe effect's or a text screen's
// waits. Needs a display (scripts/bench starts Xvfb); the label gives the
// window's size.
void PresentInWindow(benchmark::State& state, void (*fill)(), void (*change)(int64_t tick)) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    state.SkipWithError("no display to open a window on");
    return;
  }
  std::string error;
  std::unique_ptr<FrontEnd> window = MakeWindowFrontEnd(Options{}, error);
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

void ChangeGraphics(int64_t tick) { VideoWindow()[tick % kVisibleBytes] ^= 1; }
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
