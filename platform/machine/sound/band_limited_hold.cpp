#include "platform/machine/sound/band_limited_hold.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace platform::sound {

namespace {

// The low-pass, as fractions of the output rate (at 44100 Hz: -6 dB at
// 20 kHz, flat to 17.5 kHz, 80 dB down from 22.5 kHz, so that nothing of
// the held signal above the output's Nyquist folds back audibly).
constexpr double kCutoff = 20000.0 / 44100.0;
constexpr double kTransition = 5000.0 / 44100.0;
constexpr double kStopDecibels = 80.0;

double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 60 && term > 1e-17 * sum; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

// Stored values are rounded to 2^-26, so that the table does not depend on
// the last bit of the mathematical library.
float Settled(double value) { return static_cast<float>(std::ldexp(std::round(std::ldexp(value, 26)), -26)); }

// The running integral of the windowed-sinc low-pass over [-width/2, width/2]
// (in output samples), sampled finely and normalised to end at 1.
class StepResponse {
 public:
  explicit StepResponse(double width) : width_(width), values_(kSteps + 1) {
    const double beta = 0.1102 * (kStopDecibels - 8.7);
    const double norm = BesselI0(beta);
    auto h = [&](double s) {
      const double x = 2 * kCutoff * s;
      const double sinc = x == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
      const double r = 2 * s / width_;
      return 2 * kCutoff * sinc * BesselI0(beta * std::sqrt(std::max(0.0, 1 - r * r))) / norm;
    };
    // Simpson's rule over each step.
    const double step = width_ / kSteps;
    double previous = h(-width_ / 2);
    values_[0] = 0;
    for (int i = 1; i <= kSteps; ++i) {
      const double next = h(-width_ / 2 + i * step);
      values_[i] = values_[i - 1] + (previous + 4 * h(-width_ / 2 + (i - 0.5) * step) + next) * step / 6;
      previous = next;
    }
    const double total = values_[kSteps];
    for (double& v : values_) v /= total;
  }
  // At `s` output samples from the centre.
  double At(double s) const {
    const double x = (s / width_ + 0.5) * kSteps;
    if (x <= 0) return 0;
    if (x >= kSteps) return 1;
    const int i = static_cast<int>(x);
    return values_[i] + (x - i) * (values_[i + 1] - values_[i]);
  }

 private:
  static constexpr int kSteps = 1 << 13;
  double width_;
  std::vector<double> values_;
};

}  // namespace

BandLimitedHold::BandLimitedHold(int32_t inRate, int32_t outRate, int channels)
    : inRate_(inRate), outRate_(outRate), channels_(channels) {
  // Kaiser's estimate of the length that reaches the stop band's depth.
  const double width = std::ceil((kStopDecibels - 8) / (2.285 * 2 * std::numbers::pi * kTransition));
  const double ratio = static_cast<double>(outRate) / inRate;  // output samples per input sample
  // Whole groups of kLanes taps (the last ones zero), summed lane by lane.
  taps_ = (static_cast<int>(std::ceil(width / ratio)) + 1 + kLanes - 1) / kLanes * kLanes;
  delay_ = static_cast<int>(width / 2);
  const StepResponse step(width);
  table_.resize(static_cast<size_t>(kPhases + 1) * taps_);
  // An input sample held from its time for one input period, seen through
  // the low-pass delayed by half its width, at (k + phase) input periods
  // after the sample: the integral of the low-pass over that period.
  for (int q = 0; q <= kPhases; ++q) {
    for (int k = 0; k < taps_; ++k) {
      const double since = (k + static_cast<double>(q) / kPhases) * ratio - width / 2;
      table_[static_cast<size_t>(q) * taps_ + k] = Settled(step.At(since) - step.At(since - ratio));
    }
  }
  history_.assign(static_cast<size_t>(channels_) * 2 * taps_, 0.0f);
  inverseOutRate_ = 1.0f / static_cast<float>(outRate_);
}

void BandLimitedHold::Push(const float* frame, std::vector<float>& out) {
  newest_ = newest_ == 0 ? taps_ - 1 : newest_ - 1;
  for (int c = 0; c < channels_; ++c) {
    float* h = &history_[static_cast<size_t>(c) * 2 * taps_];
    h[newest_] = frame[c];
    h[newest_ + taps_] = frame[c];
  }
  const int64_t taken = pushed_++;
  while (nextWhole_ == taken) {
    Emit(out);
    nextRemainder_ += inRate_;
    while (nextRemainder_ >= outRate_) {
      nextRemainder_ -= outRate_;
      ++nextWhole_;
    }
  }
}

namespace {

// One output sample per channel between two phases of the table, linearly:
// the output through each, mixed. The sums run in four partial sums, as one
// vector of four (GCC's and Clang's vector extension; element by element, so
// the same sums on every machine).
using Lanes = float __attribute__((vector_size(16)));

Lanes Load(const float* at) {
  Lanes v;
  std::memcpy(&v, at, sizeof v);
  return v;
}
float Between(Lanes below, Lanes above, float a) {
  const float low = (below[0] + below[1]) + (below[2] + below[3]);
  const float high = (above[0] + above[1]) + (above[2] + above[3]);
  return low + a * (high - low);
}

void InterpolateMono(const float* h, const float* low, const float* high, int taps, float a, std::vector<float>& out) {
  Lanes lowSum = {}, highSum = {};
  for (int k = 0; k < taps; k += 4) {
    const Lanes x = Load(h + k);
    lowSum += x * Load(low + k);
    highSum += x * Load(high + k);
  }
  out.push_back(Between(lowSum, highSum, a));
}

void InterpolateStereo(const float* left, const float* right, const float* low, const float* high, int taps, float a,
                       std::vector<float>& out) {
  Lanes lowLeft = {}, highLeft = {}, lowRight = {}, highRight = {};
  for (int k = 0; k < taps; k += 4) {
    const Lanes l = Load(low + k), h = Load(high + k), x = Load(left + k), y = Load(right + k);
    lowLeft += x * l;
    highLeft += x * h;
    lowRight += y * l;
    highRight += y * h;
  }
  out.push_back(Between(lowLeft, highLeft, a));
  out.push_back(Between(lowRight, highRight, a));
}

}  // namespace

void BandLimitedHold::Emit(std::vector<float>& out) {
  const int64_t scaled = nextRemainder_ * kPhases;
  const int64_t q = scaled / outRate_;
  const float a = static_cast<float>(scaled % outRate_) * inverseOutRate_;
  const float* low = &table_[static_cast<size_t>(q) * taps_];
  const float* high = low + taps_;
  const float* history = &history_[static_cast<size_t>(newest_)];
  static_assert(kLanes == 4);
  if (channels_ == 2) {
    InterpolateStereo(history, history + 2 * static_cast<size_t>(taps_), low, high, taps_, a, out);
  } else {
    InterpolateMono(history, low, high, taps_, a, out);
  }
}

}  // namespace platform::sound
