// What showing a picture costs, as a share of the 14.27 ms between two
// retraces ("retrace" counter) and against a plain 64000-byte copy ("memcpy").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/frontend.h"
#include "platform/text_render.h"
#include "platform/vga.h"
#include "platform/window_frontend.h"

namespace {

using namespace platform;

constexpr double kRetraceSeconds = 1.0 / kRetraceHz;

// The reference: the fastest of many plain copies of one frame buffer.
double MemcpySeconds() {
  static const double seconds = [] {
    std::vector<uint8_t> from(kVisibleBytes, 7), to(kVisibleBytes);
    double best = 1.0;
    for (int round = 0; round < 200; ++round) {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < 20; ++i) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
      }
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 20);
    }
    return best;
  }();
  return seconds;
}

// Times the benchmark's loop in real time and reports it per iteration.
class Shares {
 public:
  explicit Shares(benchmark::State& state) : state_(state), start_(std::chrono::steady_clock::now()) {}
  ~Shares() {
    if (state_.iterations() == 0) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count() / state_.iterations();
    state_.counters["retrace"] = seconds / kRetraceSeconds;
    state_.counters["memcpy"] = seconds / MemcpySeconds();
  }

 private:
  benchmark::State& state_;
  std::chrono::steady_clock::time_point start_;
};

// A busy screen: every character, every attribute.
void FillText() {
  for (int row = 0; row < kTextRows; ++row)
    for (int column = 0; column < kTextColumns; ++column)
      Text().cells[row][column] = {uint8_t(row * kTextColumns + column), uint8_t(row * 7 + column)};
}

void FillGraphics() {
  ResetVga();
  BiosSetVideoMode(kModeGraphics);
  for (uint32_t i = 0; i < kVisibleBytes; ++i) VideoWindow()[i] = uint8_t(i * 7 + i / 320);
}

void BM_Memcpy64000(benchmark::State& state) {
  std::vector<uint8_t> from(kVisibleBytes, 7), to(kVisibleBytes);
  {
    Shares shares(state);
    for (auto _ : state) {
      std::memcpy(to.data(), from.data(), from.size());
      benchmark::DoNotOptimize(to.data());
      benchmark::ClobberMemory();
    }
  }
}
BENCHMARK(BM_Memcpy64000);

void BM_RenderTextScreen(benchmark::State& state) {
  FillText();
  std::vector<uint8_t> rgb(kTextPixelWidth * kTextPixelHeight * 3);
  {
    Shares shares(state);
    for (auto _ : state) {
      RenderTextScreen(Text(), rgb.data());
      benchmark::DoNotOptimize(rgb.data());
      benchmark::ClobberMemory();
    }
  }
}
BENCHMARK(BM_RenderTextScreen);

// One retrace of the window: the picture converted, uploaded, drawn 4:3 and
// presented (without vertical sync). Every retrace changes the picture a
// little, so nothing is taken from the last one. Needs a display.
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
  int64_t tick = 0;
  {
    Shares shares(state);
    for (auto _ : state) {
      change(++tick);
      window->Retrace(tick);
    }
  }
  window->Shutdown();
}

void BM_PresentGraphics(benchmark::State& state) {
  PresentInWindow(state, FillGraphics, [](int64_t tick) { VideoWindow()[tick % kVisibleBytes] ^= 1; });
}
BENCHMARK(BM_PresentGraphics)->UseRealTime();

void BM_PresentText(benchmark::State& state) {
  PresentInWindow(
      state,
      [] {
        ResetVga();
        FillText();
      },
      [](int64_t tick) { Text().cells[tick % kTextRows][tick % kTextColumns].character ^= 1; });
}
BENCHMARK(BM_PresentText)->UseRealTime();

}  // namespace
