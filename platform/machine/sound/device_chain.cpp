/*
 * Turns the mixer's float frames into 16-bit stereo at the output rate. Push applies volume and
 * resolution at the device's rate, resamples through the hold if the rates differ, filters each
 * channel and queues the result as stereo in pending_. Take reads that queue from taken_ on and,
 * once End was called, fades it out. The hold, the filters and the ramp carry state from call to
 * call, so blocks must be pushed in playing order.
 */
#include "platform/machine/sound/device_chain.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::sound {

namespace {

double Settled(double value) { return std::ldexp(std::round(std::ldexp(value, 40)), -40); }

}  // namespace

FilterSection::FilterSection(Kind kind, double hertz, double rate, double q) {
  // Bilinear transform, the corner pre-warped so that it lands where asked.
  const double k = std::tan(std::numbers::pi * hertz / rate);
  switch (kind) {
    case Kind::LowPass1: {
      // Scaling by n makes the output's own coefficient 1, as Process expects. A corner at a
      // quarter of the rate gives k = 1 and n = 0.5, so b0 and b1 are 0.5 and a1 is 0.
      const double n = 1 / (1 + k);
      b0_ = b1_ = k * n;
      a1_ = (k - 1) * n;
      break;
    }
    case Kind::HighPass1: {
      const double n = 1 / (1 + k);
      b0_ = n;
      // The b coefficients cancel out, so a constant input dies away to nothing.
      b1_ = -n;
      a1_ = (k - 1) * n;
      break;
    }
    case Kind::LowPass2:
    case Kind::HighPass2: {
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

// Multiplies the two sections' polynomials. Second-order terms of the inputs are not read, so both
// must be first-order, and the result starts with empty history.
FilterSection FilterSection::Joined(const FilterSection& first, const FilterSection& second) {
  FilterSection s;
  s.b0_ = Settled(first.b0_ * second.b0_);
  s.b1_ = Settled(first.b0_ * second.b1_ + first.b1_ * second.b0_);
  s.b2_ = Settled(first.b1_ * second.b1_);
  s.a1_ = Settled(first.a1_ + second.a1_);
  s.a2_ = Settled(first.a1_ * second.a1_);
  return s;
}

std::vector<FilterSection> OutputStageSections(const OutputStage& stage, double rate) {
  using Kind = FilterSection::Kind;
  std::vector<FilterSection> sections;
  // Order n: second-order sections of quality 1 / (2 sin((2k - 1) pi / 2n)),
  // and one first-order section when n is odd.
  auto add = [&](int32_t hertz, int order, Kind first, Kind second) {
    // A corner of 0 means no filter, and one at or above half the rate cannot be pre-warped, so
    // both add no section.
    if (hertz <= 0 || hertz >= rate / 2) return;
    for (int k = 1; k <= order / 2; ++k) {
      // Order 3 gives one section of quality 1 / (2 sin(pi / 6)) = 1, and the first-order section
      // below completes it.
      sections.emplace_back(second, hertz, rate, 1 / (2 * std::sin((2 * k - 1) * std::numbers::pi / (2 * order))));
    }
    if (order % 2 == 1) sections.emplace_back(first, hertz, rate);
  };
  add(stage.highPassHz, stage.highPassOrder, Kind::HighPass1, Kind::HighPass2);
  add(stage.lowPassHz, stage.lowPassOrder, Kind::LowPass1, Kind::LowPass2);
  // The order of linear sections does not matter: first-order ones go in pairs.
  std::vector<FilterSection> joined;
  // Points into sections, which must not grow while this is in use.
  const FilterSection* single = nullptr;
  for (const FilterSection& s : sections) {
    if (!s.FirstOrder()) {
      joined.push_back(s);
    } else if (single == nullptr) {
      single = &s;
    } else {
      joined.push_back(FilterSection::Joined(*single, s));
      single = nullptr;
    }
  }
  if (single != nullptr) joined.push_back(*single);
  return joined;
}

DeviceChain::DeviceChain(const DeviceShape& shape, int32_t outputRate, bool cardFilter)
    : shape_(shape), resample_(shape.rate != outputRate) {
  if (resample_) hold_ = std::make_unique<BandLimitedHold>(shape.rate, outputRate, shape.channels);
  if (cardFilter) {
    // The filters run after the hold, so they are designed for the output rate and not the
    // device's.
    for (int c = 0; c < shape.channels; ++c) sections_[c] = OutputStageSections(shape.stage, outputRate);
  }
  // Scales the ramp to keep its 10 ms: 441 frames at 44100 Hz, 480 at 48000 Hz.
  rampLength_ = static_cast<int>(static_cast<int64_t>(kRampFrames) * outputRate / kOutputRate);
  rampLeft_ = rampLength_;
  // Enough for the blocks a host pushes at once, so that playing allocates nothing.
  device_.reserve(4096);
  held_.reserve(4096);
  pending_.reserve(16384);
}

void DeviceChain::Push(const float* mixed, size_t frames, int volume) {
  // Take only moves taken_ on; the used samples are removed here, once per block, and the count
  // restarts with them.
  if (taken_ > 0) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken_));
    taken_ = 0;
  }
  const size_t channels = static_cast<size_t>(shape_.channels);
  const size_t count = frames * channels;
  device_.resize(count);
  for (size_t i = 0; i < count; ++i) {
    device_[i] = Quantize(ApplyGain(FromFloat(mixed[i]), volume), shape_.levelBits);
  }
  std::vector<float>* heard = &device_;
  if (resample_) {
    held_.clear();
    // One device frame can complete a varying number of output frames: from 18643 to 44100 Hz it
    // is two or three, so the output size is read from held_ afterwards.
    for (size_t i = 0; i < frames; ++i) hold_->Push(&device_[i * channels], held_);
    heard = &held_;
  }
  // Frame by frame, so that the channels' filters, each waiting on its own
  // last output, run side by side.
  float* h = heard->data();
  // Both channels are built from the same stage, so the first one's count serves for both; it is 0
  // without the card filter.
  const size_t sections = sections_[0].size();
  for (size_t i = 0; i < heard->size(); i += channels) {
    for (size_t c = 0; c < channels; ++c) {
      double x = h[i + c];
      for (size_t k = 0; k < sections; ++k) x = sections_[c][k].Process(x);
      h[i + c] = static_cast<float>(x);
    }
  }
  const size_t at = pending_.size();
  const size_t out = heard->size() / channels;
  pending_.resize(at + 2 * out);
  float* p = &pending_[at];
  for (size_t j = 0; j < out; ++j) {
    p[2 * j] = h[j * channels];
    // For a mono device this index is the same sample as the left one, so both sides get it; for
    // stereo it is the second channel.
    p[2 * j + 1] = h[j * channels + channels - 1];
  }
}

void DeviceChain::Take(int16_t* stereo, size_t frames) {
  for (size_t i = 0; i < 2 * frames; ++i) {
    float x = pending_[taken_ + i];
    if (ending_) {
      // Counted per frame: both channels of a frame take the same gain.
      if (i % 2 == 0 && rampLeft_ > 0) --rampLeft_;
      x = RampedDown(x, rampLeft_, rampLength_);
    }
    stereo[i] = ToSample16(x);
  }
  taken_ += 2 * frames;
}

}  // namespace platform::sound
