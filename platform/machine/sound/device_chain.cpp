#include "platform/machine/sound/device_chain.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::sound {

namespace {

double Settled(double value) { return std::ldexp(std::round(std::ldexp(value, 40)), -40); }

}  // namespace

FilterSection::FilterSection(Kind kind, double hertz, double rate) {
  // Bilinear transform, the corner pre-warped so that it lands where asked.
  const double k = std::tan(std::numbers::pi * hertz / rate);
  switch (kind) {
    case Kind::LowPass1: {
      const double n = 1 / (1 + k);
      b0_ = b1_ = k * n;
      a1_ = (k - 1) * n;
      break;
    }
    case Kind::HighPass1: {
      const double n = 1 / (1 + k);
      b0_ = n;
      b1_ = -n;
      a1_ = (k - 1) * n;
      break;
    }
    case Kind::LowPass2:
    case Kind::HighPass2: {
      const double q = std::numbers::sqrt2 / 2;  // Butterworth
      const double n = 1 / (1 + k / q + k * k);
      if (kind == Kind::LowPass2) {
        b0_ = b2_ = k * k * n;
        b1_ = 2 * b0_;
      } else {
        b0_ = b2_ = n;
        b1_ = -2 * n;
      }
      a1_ = 2 * (k * k - 1) * n;
      a2_ = (1 - k / q + k * k) * n;
      break;
    }
  }
  b0_ = Settled(b0_);
  b1_ = Settled(b1_);
  b2_ = Settled(b2_);
  a1_ = Settled(a1_);
  a2_ = Settled(a2_);
}

std::vector<FilterSection> OutputStageSections(const OutputStage& stage, double rate) {
  using Kind = FilterSection::Kind;
  std::vector<FilterSection> sections;
  // Orders above two are built from second-order sections, plus one first-order.
  auto add = [&](int32_t hertz, int order, Kind first, Kind second) {
    if (hertz <= 0 || hertz >= rate / 2) return;
    for (; order >= 2; order -= 2) sections.emplace_back(second, hertz, rate);
    if (order == 1) sections.emplace_back(first, hertz, rate);
  };
  add(stage.highPassHz, stage.highPassOrder, Kind::HighPass1, Kind::HighPass2);
  add(stage.lowPassHz, stage.lowPassOrder, Kind::LowPass1, Kind::LowPass2);
  return sections;
}

DeviceChain::DeviceChain(const DeviceShape& shape, int32_t outputRate, bool cardFilter)
    : shape_(shape), resample_(shape.rate != outputRate) {
  if (resample_) hold_ = std::make_unique<BandLimitedHold>(shape.rate, outputRate, shape.channels);
  if (cardFilter) {
    for (int c = 0; c < shape.channels; ++c) sections_[c] = OutputStageSections(shape.stage, outputRate);
  }
  rampLength_ = static_cast<int>(static_cast<int64_t>(kRampFrames) * outputRate / kOutputRate);
  rampLeft_ = rampLength_;
  // Enough for the blocks a host pushes at once, so that playing allocates nothing.
  held_.reserve(4096);
  pending_.reserve(16384);
}

void DeviceChain::Emit(const float* frame) {
  float out[2];
  for (int c = 0; c < shape_.channels; ++c) {
    double x = frame[c];
    for (FilterSection& s : sections_[c]) x = s.Process(x);
    out[c] = static_cast<float>(x);
  }
  pending_.push_back(out[0]);
  pending_.push_back(out[shape_.channels == 1 ? 0 : 1]);
}

void DeviceChain::Push(const float* mixed, size_t frames, int volume) {
  if (taken_ > 0) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken_));
    taken_ = 0;
  }
  const size_t channels = static_cast<size_t>(shape_.channels);
  for (size_t i = 0; i < frames; ++i) {
    float frame[2];
    for (size_t c = 0; c < channels; ++c) {
      const int16_t s = Quantize(ApplyGain(FromFloat(mixed[i * channels + c]), volume), shape_.levelBits);
      frame[c] = s;
    }
    if (!resample_) {
      Emit(frame);
      continue;
    }
    held_.clear();
    hold_->Push(frame, held_);
    for (size_t at = 0; at < held_.size(); at += channels) Emit(&held_[at]);
  }
}

void DeviceChain::Take(int16_t* stereo, size_t frames) {
  for (size_t i = 0; i < 2 * frames; ++i) {
    float x = pending_[taken_ + i];
    if (ending_) {
      // sin^4 from 1 down to 0: smooth at both ends, and quiet well before the last sample.
      if (i % 2 == 0 && rampLeft_ > 0) --rampLeft_;
      const double s = std::sin(std::numbers::pi / 2 * rampLeft_ / rampLength_);
      x = static_cast<float>(x * (s * s) * (s * s));
    }
    stereo[i] = static_cast<int16_t>(std::clamp(std::floor(x + 0.5f), -32768.0f, 32767.0f));
  }
  taken_ += 2 * frames;
}

}  // namespace platform::sound
