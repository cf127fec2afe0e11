// The plasma's frame and each wireframe effect's frames in show order, against
// the reference copy and the retrace interval (bench_reference.h).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_reference.h"
#include "display/display.h"
#include "effects/plasma.h"
#include "effects/wireframe.h"
#include "effects/wireframe_effects.h"

namespace {

// A plasma frame as the effect runs it: the phases of all frames are worked
// out before the first.
void BM_PlasmaFrame(benchmark::State& state) {
  SetVideoMode(0x13);
  const PlasmaTables tables = BuildPlasmaTables();
  std::vector<PlasmaPhases> phases;
  for (int16_t t = 1; t <= 500; ++t) phases.push_back(PlasmaPhasesAt(t));
  size_t t = 0;
  const bench::AgainstReference reference(state);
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
  const bench::AgainstReference reference(state);
  for (auto _ : state) {
    t = static_cast<int16_t>(t % 500 + 1);
    benchmark::DoNotOptimize(PlasmaPhasesAt(t));
  }
}
BENCHMARK(BM_PlasmaPhases);

// The frames of an effect in the order the show draws them, computed and
// drawn without their retrace waits: one iteration is the next frame of the
// running effect (its erasing finds last frame's lines where the show leaves
// them), and after the last frame the effect starts again from its model.
// The figure is the mean frame of the whole effect.
void WireframeInShowOrder(benchmark::State& state, Wireframe (*build)()) {
  SetVideoMode(0x13);
  Wireframe object = build();
  const bench::AgainstReference reference(state);
  for (auto _ : state) {
    DrawWireframeFrame(object);
    EndWireframeFrame(object);
    benchmark::ClobberMemory();
    if (object.frame >= object.frameCount) {
      state.PauseTiming();
      ClearScreen(0);
      object = build();
      state.ResumeTiming();
    }
  }
}

BENCHMARK_CAPTURE(WireframeInShowOrder, cube, CubeWireframe);
BENCHMARK_CAPTURE(WireframeInShowOrder, wobbling, WobblingSphereWireframe);
BENCHMARK_CAPTURE(WireframeInShowOrder, tumbling, TumblingSphereWireframe);
BENCHMARK_CAPTURE(WireframeInShowOrder, faceted, FacetedSphereWireframe);
BENCHMARK_CAPTURE(WireframeInShowOrder, trailing, TrailingSphereWireframe);
BENCHMARK_CAPTURE(WireframeInShowOrder, growing, GrowingSphereWireframe);
BENCHMARK_CAPTURE(WireframeInShowOrder, star, StarSphereWireframe);

}  // namespace
