// The plasma's frame and the heaviest frame of each wireframe effect, against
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
  const bench::AgainstReference reference(state);
  for (auto _ : state) {
    object.frame = before.frame;
    object.view = before.view;
    DrawWireframeFrame(object);
    benchmark::ClobberMemory();
  }
}

// Each effect's heaviest frame: every frame rotates and projects the same
// vertices, so it is the one whose lines (erasing included) set the most
// pixels.
BENCHMARK_CAPTURE(WireframeFrame, cube, CubeWireframe, 328);
BENCHMARK_CAPTURE(WireframeFrame, wobbling, WobblingSphereWireframe, 105);
BENCHMARK_CAPTURE(WireframeFrame, tumbling, TumblingSphereWireframe, 110);
BENCHMARK_CAPTURE(WireframeFrame, faceted, FacetedSphereWireframe, 62);
BENCHMARK_CAPTURE(WireframeFrame, trailing, TrailingSphereWireframe, 97);
BENCHMARK_CAPTURE(WireframeFrame, growing, GrowingSphereWireframe, 496);
BENCHMARK_CAPTURE(WireframeFrame, star, StarSphereWireframe, 73);

}  // namespace
