// One second of the show's music rendered through each device, as a fraction
// of one second of real time (x_realtime: the share of one core the audio
// thread needs).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <memory>
#include <sstream>
#include <vector>

#include "bench_reference.h"
#include "platform/host/sound/module_stream.h"
#include "platform/machine/sound/shaping.h"

namespace {

using platform::sound::Device;

const std::vector<uint8_t>& ShowModule() {
  static const std::vector<uint8_t> data = [] {
    const auto path = std::filesystem::path(__FILE__).parent_path().parent_path() / "assets" / "vortan_9.mod";
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  return data;
}

void BM_RenderOneSecond(benchmark::State& state) {
  const auto device = static_cast<Device>(state.range(0));
  state.SetLabel(platform::sound::FindDevice(device)->name);
  const auto& data = ShowModule();
  if (data.empty()) {
    state.SkipWithError("assets/vortan_9.mod is missing");
    return;
  }
  std::ostringstream log;
  platform::sound::ModuleStream stream(std::make_unique<openmpt::module>(data.data(), data.size(), log),
                                       platform::sound::ShapeOf(device));
  std::vector<int16_t> second(2 * platform::sound::kOutputRate);
  for (auto _ : state) {
    stream.Render(second.data(), platform::sound::kOutputRate);
    benchmark::DoNotOptimize(second.data());
  }
  bench::ReportFractionOf(state, "x_realtime", 1.0);
}

// Every device of the table that makes a sound.
BENCHMARK(BM_RenderOneSecond)
    ->ArgName("device")
    ->Apply([](benchmark::internal::Benchmark* b) {
      for (const platform::sound::DeviceRow& row : platform::sound::DeviceTable())
        if (row.device != Device::None) b->Arg(static_cast<int>(row.device));
    })
    ->Unit(benchmark::kMillisecond);

}  // namespace
