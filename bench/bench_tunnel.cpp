// The tunnel's costs against the reference copy (bench_reference.h): one
// frame as the show draws it (prepared, where the processor allows), one
// frame straight from the tables (64000 table-driven texture reads), the
// preparation and the table build.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_reference.h"
#include "effects/tunnel.h"
#include "pictures/pcx_reader.h"

namespace {

// The buffers RunTunnel would take from the heap, ready for frames.
struct TunnelSetUp {
  std::vector<uint8_t> texture = std::vector<uint8_t>(kTunnelTextureBytes);
  std::vector<uint16_t> upper = std::vector<uint16_t>(kTunnelTableEntries);
  std::vector<uint16_t> lower = std::vector<uint16_t>(kTunnelTableEntries);
  std::vector<uint8_t> screen = std::vector<uint8_t>(65536);

  TunnelSetUp() {
    TunnelTexture = texture.data();
    TunnelUpperTable = upper.data();
    TunnelLowerTable = lower.data();
    randomState = 0;
    for (auto& value : texture) value = static_cast<uint8_t>(RandomBelow(63));
    BuildTunnelTables();
    SmoothTexture();
    SmoothTexture();
    tunnelShift = 98;  // frame 400
  }
  ~TunnelSetUp() {
    ForgetTunnelFrames();
    TunnelTexture = nullptr;
    TunnelUpperTable = nullptr;
    TunnelLowerTable = nullptr;
  }

  void Frame() {
    DrawTunnelFrame(screen.data());
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
};

// A frame as the show draws it, each timed beside a reference copy timed
// right after it: the median of the pairs' ratios, so that a load on the
// machine that slows both cancels out.
void BM_TunnelFrame(benchmark::State& state) {
  TunnelSetUp tunnel;
  PrepareTunnelFrames();
  bench::InterleavedReference reference(state);
  for (auto _ : state) {
    reference.Case([&] { tunnel.Frame(); });
  }
}
BENCHMARK(BM_TunnelFrame)->UseManualTime();

void BM_TunnelFrameFromTables(benchmark::State& state) {
  TunnelSetUp tunnel;
  const bench::AgainstReference reference(state);
  for (auto _ : state) tunnel.Frame();
}
BENCHMARK(BM_TunnelFrameFromTables);

void BM_TunnelPrepare(benchmark::State& state) {
  TunnelSetUp tunnel;
  const bench::AgainstReference reference(state);
  for (auto _ : state) {
    PrepareTunnelFrames();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TunnelPrepare)->Unit(benchmark::kMillisecond);

void BM_TunnelTableBuild(benchmark::State& state) {
  TunnelSetUp tunnel;
  const bench::AgainstReference reference(state);
  for (auto _ : state) {
    BuildTunnelTables();
    benchmark::DoNotOptimize(tunnel.upper.data());
    benchmark::DoNotOptimize(tunnel.lower.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TunnelTableBuild)->Unit(benchmark::kMillisecond);

}  // namespace
