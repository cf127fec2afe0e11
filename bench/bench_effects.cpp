// The plasma's frame and the heaviest frame of each wireframe effect, against
// a plain 64000-byte memcpy timed in the same run ("memcpy"), and for the
// wireframe frames as a share of the 14.27 ms between two retraces
// ("retrace").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "display/display.h"
#include "effects/plasma.h"
#include "effects/wireframe.h"
#include "effects/wireframe_effects.h"

namespace {

constexpr size_t kScreenBytes = 64000;
constexpr double kRetraceSeconds = 14.27e-3;

// The best of many timed batches of memcpy after a warm-up, in seconds per copy.
double MemcpySeconds() {
  static const double seconds = [] {
    std::vector<uint8_t> from(kScreenBytes, 7), to(kScreenBytes);
    const auto copies = [&](int count) {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < count; ++i) {
        std::memcpy(to.data(), from.data(), kScreenBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
      }
      const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
      return elapsed.count() / count;
    };
    copies(5000);
    double best = 1.0;
    for (int batch = 0; batch < 200; ++batch) best = std::min(best, copies(100));
    return best;
  }();
  return seconds;
}

// Times the benchmark's loop from its construction and reports one pass.
class Ratios {
 public:
  Ratios(benchmark::State& state, bool ofRetrace) : state_(state), ofRetrace_(ofRetrace) {
    MemcpySeconds();  // measured before the clock starts
    start_ = std::chrono::steady_clock::now();
  }
  ~Ratios() {
    if (state_.iterations() == 0) return;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
    const double seconds = elapsed.count() / static_cast<double>(state_.iterations());
    state_.counters["memcpy"] = seconds / MemcpySeconds();
    if (ofRetrace_) state_.counters["retrace"] = seconds / kRetraceSeconds;
  }

 private:
  benchmark::State& state_;
  bool ofRetrace_;
  std::chrono::steady_clock::time_point start_;
};

void BM_EffectsMemcpyReference(benchmark::State& state) {
  std::vector<uint8_t> from(kScreenBytes, 7), to(kScreenBytes);
  const Ratios ratios(state, false);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kScreenBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EffectsMemcpyReference);

// A plasma frame as the effect runs it: the phases of all frames are worked
// out before the first.
void BM_PlasmaFrame(benchmark::State& state) {
  SetVideoMode(0x13);
  const PlasmaTables tables = BuildPlasmaTables();
  std::vector<PlasmaPhases> phases;
  for (int16_t t = 1; t <= 500; ++t) phases.push_back(PlasmaPhasesAt(t));
  size_t t = 0;
  const Ratios ratios(state, false);
  for (auto _ : state) {
    DrawPlasmaFrame(tables, phases[t], FrameBuffer());
    t = (t + 1) % phases.size();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlasmaFrame);

// The four phases of one frame.
void BM_PlasmaPhases(benchmark::State& state) {
  int16_t t = 0;
  const Ratios ratios(state, false);
  for (auto _ : state) {
    t = static_cast<int16_t>(t % 500 + 1);
    benchmark::DoNotOptimize(PlasmaPhasesAt(t));
  }
}
BENCHMARK(BM_PlasmaPhases);

// One frame of an effect, computed and drawn without its retrace wait, again
// and again from the state its cycle is in just before `frame`.
void WireframeFrame(benchmark::State& state, Wireframe (*build)(), int frame) {
  SetVideoMode(0x13);
  Wireframe object = build();
  while (object.frame < frame - 1) {
    DrawWireframeFrame(object);
    EndWireframeFrame(object);
  }
  const Wireframe before = object;
  const Ratios ratios(state, true);
  for (auto _ : state) {
    object.frame = before.frame;
    object.view = before.view;
    DrawWireframeFrame(object);
    benchmark::ClobberMemory();
  }
}

// Frames where each figure is at its largest.
BENCHMARK_CAPTURE(WireframeFrame, cube, CubeWireframe, 500);
BENCHMARK_CAPTURE(WireframeFrame, wobbling, WobblingSphereWireframe, 120);
BENCHMARK_CAPTURE(WireframeFrame, tumbling, TumblingSphereWireframe, 500);
BENCHMARK_CAPTURE(WireframeFrame, faceted, FacetedSphereWireframe, 500);
BENCHMARK_CAPTURE(WireframeFrame, trailing, TrailingSphereWireframe, 90);
BENCHMARK_CAPTURE(WireframeFrame, growing, GrowingSphereWireframe, 500);
BENCHMARK_CAPTURE(WireframeFrame, star, StarSphereWireframe, 78);

}  // namespace
