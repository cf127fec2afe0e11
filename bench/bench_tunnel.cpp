// The tunnel's costs as multiples of a plain 64000-byte copy measured in the
// same run: one frame (64000 table-driven texture reads) and the table build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "effects/tunnel.h"
#include "pictures/pcx_reader.h"

namespace {

constexpr size_t kScreenBytes = 64000;

using Clock = std::chrono::steady_clock;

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
  }
  ~TunnelSetUp() {
    TunnelTexture = nullptr;
    TunnelUpperTable = nullptr;
    TunnelLowerTable = nullptr;
  }
};

// Mean nanoseconds of one call of `work` over `rounds` calls, the best of five tries.
template <typename Work>
double NanosecondsPerCall(Work&& work, int rounds) {
  double best = 1e300;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) work();
    const std::chrono::duration<double, std::nano> spent = Clock::now() - start;
    best = std::min(best, spent.count() / rounds);
  }
  return best;
}

void CopyOnce(std::vector<uint8_t>& to, const std::vector<uint8_t>& from) {
  std::memcpy(to.data(), from.data(), kScreenBytes);
  benchmark::DoNotOptimize(to.data());
  benchmark::ClobberMemory();
}

double CopyNanoseconds() {
  static const double nanoseconds = [] {
    std::vector<uint8_t> from(kScreenBytes, 0x5A);
    std::vector<uint8_t> to(kScreenBytes);
    return NanosecondsPerCall([&] { CopyOnce(to, from); }, 20000);
  }();
  return nanoseconds;
}

// Runs `work` under the benchmark's loop and reports its mean time per call
// as a multiple of the copy.
template <typename Work>
void MeasureAgainstCopy(benchmark::State& state, Work&& work) {
  const double copy = CopyNanoseconds();
  const auto start = Clock::now();
  for (auto _ : state) work();
  const std::chrono::duration<double, std::nano> spent = Clock::now() - start;
  state.counters["copy_ns"] = copy;
  state.counters["x_copy"] = spent.count() / static_cast<double>(state.iterations()) / copy;
}

void BM_Copy64000(benchmark::State& state) {
  std::vector<uint8_t> from(kScreenBytes, 0x5A);
  std::vector<uint8_t> to(kScreenBytes);
  MeasureAgainstCopy(state, [&] { CopyOnce(to, from); });
}
BENCHMARK(BM_Copy64000);

void BM_TunnelFrame(benchmark::State& state) {
  TunnelSetUp tunnel;
  tunnelShift = 98;  // frame 400
  MeasureAgainstCopy(state, [&] {
    DrawTunnelFrame(tunnel.screen.data());
    benchmark::DoNotOptimize(tunnel.screen.data());
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_TunnelFrame);

void BM_TunnelTableBuild(benchmark::State& state) {
  TunnelSetUp tunnel;
  MeasureAgainstCopy(state, [&] {
    BuildTunnelTables();
    benchmark::DoNotOptimize(tunnel.upper.data());
    benchmark::DoNotOptimize(tunnel.lower.data());
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_TunnelTableBuild)->Unit(benchmark::kMillisecond);

}  // namespace
