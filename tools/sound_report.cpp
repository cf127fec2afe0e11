// The sound report: renders the show's module through each device and
// prints what the device chain gives, measured. See scripts/sound-report.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/sound/module_stream.h"
#include "platform/machine/sound/device_chain.h"
#include "platform/machine/sound/shaping.h"
#include "tools/sound_analysis.h"

namespace {

using namespace platform::sound;
namespace sa = sound_analysis;

// Length of the renders behind the spectra and the levels. The stop and cost measurements use
// shorter stretches of their own.
constexpr int kSeconds = 30;
// Must be a power of two for the FFT. At 44.1 kHz a bin is about 5.4 Hz wide, so the lowest band,
// around 25 Hz, holds a single bin.
constexpr size_t kFftSize = 8192;

// A file that cannot be opened gives an empty vector, which main treats as an error.
std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::unique_ptr<openmpt::module> Open(const std::vector<uint8_t>& data) {
  // Static because libopenmpt needs the log stream to live as long as the module that refers to
  // it.
  static std::ostringstream log;
  return std::make_unique<openmpt::module>(data.data(), data.size(), log);
}

// The device's output (both channels' mean) for kSeconds.
std::vector<double> RenderDevice(const std::vector<uint8_t>& data, Device device, bool cardFilter) {
  // A fresh module per render, so that no play position or mixer state carries over from an
  // earlier measurement.
  ModuleStream stream(Open(data), ShapeOf(device), cardFilter);
  stream.SetVolume(62);
  std::vector<int16_t> stereo(2 * static_cast<size_t>(kOutputRate) * kSeconds);
  // Render counts frames, not samples, hence half the buffer's size.
  stream.Render(stereo.data(), stereo.size() / 2);
  std::vector<double> mono(stereo.size() / 2);
  // 65536 is 2 channels times 32768, so this takes the mean and scales to full scale 1 in one
  // step: 16384 on both sides gives 0.5.
  for (size_t j = 0; j < mono.size(); ++j) mono[j] = (stereo[2 * j] + stereo[2 * j + 1]) / 65536.0;
  return mono;
}

// The device's output for kSeconds, each channel on its own.
std::vector<int16_t> RenderStereo(const std::vector<uint8_t>& data, Device device) {
  ModuleStream stream(Open(data), ShapeOf(device), true);
  stream.SetVolume(62);
  std::vector<int16_t> stereo(2 * static_cast<size_t>(kOutputRate) * kSeconds);
  stream.Render(stereo.data(), stereo.size() / 2);
  return stereo;
}

// The mean power of a channel (both channels' mean), and of its bands
// 160 Hz to 2 kHz: how loud the device plays the music.
struct Level {
  // Linear powers, not decibels: main divides them by the reference's before taking the logarithm.
  double whole = 0;
  double band = 0;
};
// The channels are measured apart and their powers averaged, because a mono sum would cancel
// opposite signals: 0.5 left and -0.5 right sum to silence, yet have a mean power of 0.25.
Level LevelOf(const std::vector<int16_t>& stereo) {
  Level level;
  const std::vector<double> centres = sa::ThirdOctaveCentres();
  for (size_t c = 0; c < 2; ++c) {
    std::vector<double> x(stereo.size() / 2);
    for (size_t j = 0; j < x.size(); ++j) x[j] = stereo[2 * j + c] / 32768.0;
    for (double v : x) level.whole += v * v / static_cast<double>(x.size()) / 2;
    const std::vector<double> bands = sa::ThirdOctaveBands(sa::AveragedSpectrum(x, kFftSize), kOutputRate);
    for (size_t i = 0; i < centres.size(); ++i)
      if (centres[i] >= 160 && centres[i] <= 2000) level.band += bands[i] / 2;
  }
  return level;
}

// The same music mixed at the full output rate, without the device's
// resolution or hold, through the card's output stage alone.
std::vector<double> RenderFullRate(const std::vector<uint8_t>& data, Device device) {
  const DeviceShape shape = ShapeOf(device);
  auto module = Open(data);
  // The device's own interpolation length, so that the two renders differ by rate, resolution and
  // hold and not by the mixer's filter.
  module->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, shape.interpolation);
  // The Amiga emulation would override the interpolation filter chosen above.
  module->ctl_set_boolean("render.resampler.emulate_amiga", false);
  // Sized for stereo in both cases; a mono read fills only the first half. If the song ends early,
  // the rest stays zero.
  std::vector<float> mixed(2 * static_cast<size_t>(kOutputRate) * kSeconds);
  const size_t frames = mixed.size() / 2;
  if (shape.channels == 1) {
    module->read(kOutputRate, frames, mixed.data());
  } else {
    module->read_interleaved_stereo(kOutputRate, frames, mixed.data());
  }
  // One set per channel, since a filter section carries its history from sample to sample and must
  // not mix the two.
  std::vector<FilterSection> sections[2] = {OutputStageSections(shape.stage, kOutputRate),
                                            OutputStageSections(shape.stage, kOutputRate)};
  std::vector<double> mono(frames);
  for (size_t j = 0; j < frames; ++j) {
    double sum = 0;
    for (int c = 0; c < shape.channels; ++c) {
      // The counterpart of SetVolume(62) in the device renders. The index fits both layouts: j for
      // mono, 2j + c for interleaved stereo.
      double x = mixed[shape.channels * j + c] * 62.0 / 63.0;
      for (FilterSection& s : sections[c]) x = s.Process(x);
      sum += x;
    }
    mono[j] = sum / shape.channels;
  }
  return mono;
}

// The spectrum must have been made with kFftSize, which turns bin numbers into hertz here. Bin 0
// is left out of both sums, so a constant offset does not count as energy. A thousandth of the
// energy above `hertz` gives -30 dB.
double EnergyAbove(const std::vector<double>& spectrum, double hertz) {
  double total = 0, above = 0;
  for (size_t k = 1; k < spectrum.size(); ++k) {
    const double f = static_cast<double>(k) * kOutputRate / kFftSize;
    total += spectrum[k];
    if (f >= hertz) above += spectrum[k];
  }
  return sa::Decibels(above / total);
}

// Largest difference (dB) between two band curves over the bands whose top
// lies below `top` Hz, after matching their mean levels there.
double LargestDeviation(const std::vector<double>& a, const std::vector<double>& b, double top, double bottom = 0) {
  const std::vector<double> centres = sa::ThirdOctaveCentres();
  std::vector<double> differences;
  for (size_t i = 0; i < centres.size(); ++i) {
    // `bottom` is held against a band's centre, `top` against its upper edge: with top 2000 the
    // 1995 Hz band reaches 2239 Hz and drops out, leaving 1585 Hz as the last. Bands at or below
    // -140 dB in either curve are skipped, as their ratio would say nothing about the curve.
    if (centres[i] < bottom || centres[i] * std::pow(10.0, 0.05) > top || a[i] <= 1e-14 || b[i] <= 1e-14) continue;
    differences.push_back(sa::Decibels(a[i]) - sa::Decibels(b[i]));
  }
  double mean = 0;
  for (double d : differences) mean += d;
  // Without the lower limit of 1, an empty list would divide zero by zero; so it yields a
  // deviation of 0.
  mean /= std::max<size_t>(1, differences.size());
  double largest = 0;
  // Taking off the mean removes a plain gain difference: 3, 5 and 4 dB have the mean 4 and deviate
  // by 1 at most.
  for (double d : differences) largest = std::max(largest, std::abs(d - mean));
  return largest;
}

// The stop: 2 s of music, then the ramp. The level (dBFS) of the ramp's
// last 2 ms and of the last sample that is not silent.
void StopFigures(const std::vector<uint8_t>& data, Device device, double& last2ms, double& lastSample) {
  ModuleStream stream(Open(data), ShapeOf(device));
  stream.SetVolume(62);
  std::vector<int16_t> stereo(2 * 2 * static_cast<size_t>(kOutputRate));
  stream.Render(stereo.data(), stereo.size() / 2);
  stream.End();
  // 4096 frames, about 93 ms at 44.1 kHz. The ramp has to end within them for the figures below to
  // describe its end.
  std::vector<int16_t> ramp(2 * 4096);
  stream.Render(ramp.data(), ramp.size() / 2);
  // Counts samples, not frames, so the last one that is not silent may belong to either channel.
  size_t end = ramp.size();
  while (end > 0 && ramp[end - 1] == 0) --end;
  int peak = 0;
  // 88 frames of two samples are 2 ms at 44.1 kHz; a shorter ramp is taken from its start.
  for (size_t i = end >= 2 * 88 ? end - 2 * 88 : 0; i < end; ++i) peak = std::max(peak, std::abs(int{ramp[i]}));
  // The peak counts as at least 1, so silence reads -90.3 dBFS instead of minus infinity.
  last2ms = 20 * std::log10(std::max(peak, 1) / 32768.0);
  // -100 marks a ramp that was silent throughout; a real 16-bit sample cannot read below -90.3.
  lastSample = end > 0 ? 20 * std::log10(std::abs(int{ramp[end - 1]}) / 32768.0) : -100;
}

template <class F>
double Seconds(F&& work) {
  // The steady clock, because a change of the system time must not bend a measurement.
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The whole chain (libopenmpt at the device's rate and the device chain)
// against libopenmpt alone mixing the same seconds at 44.1 kHz stereo.
double CostRatio(const std::vector<uint8_t>& data, Device device) {
  std::vector<int16_t> stereo(2 * static_cast<size_t>(kOutputRate) * 10);
  std::vector<float> mixed(stereo.size());
  // The best of seven each, taken in turns, so that a busy machine weighs on both alike.
  double chain = 1e9, alone = 1e9;
  for (int i = 0; i < 7; ++i) {
    // Both timings include opening the module and cover the same number of frames, so the ratio
    // compares like with like.
    chain = std::min(chain, Seconds([&] {
                       ModuleStream stream(Open(data), ShapeOf(device));
                       stream.Render(stereo.data(), stereo.size() / 2);
                     }));
    alone = std::min(alone, Seconds([&] {
                       auto module = Open(data);
                       module->read_interleaved_stereo(kOutputRate, mixed.size() / 2, mixed.data());
                     }));
  }
  // 0.12 s against 0.08 s gives 1.5: the chain costs half as much again as libopenmpt alone.
  return chain / alone;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sound_report MODULE\n");
    return 64;
  }
  const std::vector<uint8_t> data = ReadFile(argv[1]);
  if (data.empty()) {
    std::fprintf(stderr, "sound_report: cannot read %s\n", argv[1]);
    return 66;
  }
  std::printf("The sound chain on %s, %d s of music at volume 62; bands are base-ten third octaves.\n", argv[1],
              kSeconds);
  // The column widths must agree with those of the row format in the loop below.
  std::printf("%-14s %10s %10s %10s %10s %7s %7s %9s %9s %9s %9s %7s\n", "device", "above-Nyq", "raw-Nyq", "curve-dev",
              "<2k-vs-16", "level", "lvl<2k", "spur-1k", "spur-4k", "stop-2ms", "stop-last", "cost");
  CostRatio(data, Device::PcSpeaker);  // the processor and its caches warm up
  // The Sound Blaster 16 is measured before the loop because the other rows are set against it.
  const Level referenceLevel = LevelOf(RenderStereo(data, Device::SoundBlaster16));
  const std::vector<double> reference = sa::ThirdOctaveBands(
      sa::AveragedSpectrum(RenderDevice(data, Device::SoundBlaster16, true), kFftSize), kOutputRate);
  for (const DeviceRow& d : DeviceTable()) {
    if (d.device == Device::None) continue;
    const DeviceShape& shape = d.shape;
    const double nyquist = shape.rate / 2.0;
    const std::vector<double> spectrum = sa::AveragedSpectrum(RenderDevice(data, d.device, true), kFftSize);
    // Rendered again without the card's filter, so that the two Nyquist columns show what the
    // filter takes away.
    const std::vector<double> raw = sa::AveragedSpectrum(RenderDevice(data, d.device, false), kFftSize);
    const std::vector<double> bands = sa::ThirdOctaveBands(spectrum, kOutputRate);
    const std::vector<double> full =
        sa::ThirdOctaveBands(sa::AveragedSpectrum(RenderFullRate(data, d.device), kFftSize), kOutputRate);
    // A device running at the output rate has its Nyquist at the very top of the spectrum, with no
    // room for images above it; its four conversion columns keep the dash.
    const bool resampled = shape.rate != kOutputRate;
    double last2ms = 0, lastSample = 0;
    StopFigures(data, d.device, last2ms, lastSample);
    char above[16] = "-", aboveRaw[16] = "-", spur1[16] = "-", spur4[16] = "-";
    if (resampled) {
      std::snprintf(above, sizeof above, "%.1f", EnergyAbove(spectrum, nyquist));
      std::snprintf(aboveRaw, sizeof aboveRaw, "%.1f", EnergyAbove(raw, nyquist));
      std::snprintf(spur1, sizeof spur1, "%.1f", sa::LargestConversionSpur(shape.rate, 1000));
      std::snprintf(spur4, sizeof spur4, "%.1f", sa::LargestConversionSpur(shape.rate, 4000));
    }
    const Level level = LevelOf(RenderStereo(data, d.device));
    // The limit for curve-dev follows the device: at 22050 Hz it is 9922.5 Hz, at 44.1 kHz the 16
    // kHz cap applies. Bands reaching past the device's Nyquist would be compared with music it
    // cannot carry.
    std::printf("%-14s %10s %10s %10.2f %10.2f %7.1f %7.1f %9s %9s %9.1f %9.1f %7.2f\n", d.name, above, aboveRaw,
                LargestDeviation(bands, full, std::min(16000.0, 0.9 * nyquist)),
                LargestDeviation(bands, reference, 2000, 160), sa::Decibels(level.whole / referenceLevel.whole),
                sa::Decibels(level.band / referenceLevel.band), spur1, spur4, last2ms, lastSample,
                CostRatio(data, d.device));
  }
  std::printf(
      "\nabove-Nyq: energy above the device's Nyquist, dB of the total (raw-Nyq: --no-card-filter).\n"
      "curve-dev: largest third-octave deviation from the full-rate mix through the card's stage, up to\n"
      "  16 kHz or 0.9 Nyquist, levels matched. <2k-vs-16: the same against the Sound Blaster 16, bands 160 Hz to 2 "
      "kHz (above the speaker's corner).\n"
      "level: a channel's mean power against the Sound Blaster 16's, dB; lvl<2k: the same in the bands 160 Hz to 2 "
      "kHz.\n"
      "spur-1k, spur-4k: the conversion's largest spur for a full-scale tone, dB (no quantisation).\n"
      "stop-2ms: peak of the ramp's last 2 ms, dBFS; stop-last: its last sample that is not silent.\n"
      "cost: libopenmpt at the device's rate plus the device chain, over libopenmpt mixing 44.1 kHz stereo.\n"
      "Targets: above-Nyq within 5 dB of about -50, -28, -47, -54 (speaker, DAC, Sound Blaster, Pro);\n"
      "<2k-vs-16 within 2.5 dB; spurs below -70 dB; stop-2ms below -40 dBFS; cost within 2.\n");
  // The targets are only printed, not checked: the exit status is 0 whatever the figures say.
  return 0;
}
