// Measuring sound: a windowed power spectrum and third-octave bands, for the
// sound report and the sound tests.
#pragma once
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

#include "platform/machine/sound/band_limited_hold.h"
#include "platform/machine/sound/shaping.h"

namespace sound_analysis {

// In place, radix 2; the size must be a power of two.
inline void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2 * std::numbers::pi / static_cast<double>(len);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
}

// Power per bin (size/2 + 1 bins) of `x` from `from`, `size` samples (a power
// of two) under a 4-term Blackman-Harris window (side lobes below -92 dB),
// scaled so that a sine of amplitude 1 peaks at 1 (0 dB).
inline std::vector<double> PowerSpectrum(const std::vector<double>& x, size_t from, size_t size) {
  std::vector<std::complex<double>> a(size);
  double gain = 0;
  for (size_t i = 0; i < size; ++i) {
    const double t = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(size);
    const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    gain += w;
    a[i] = x[from + i] * w;
  }
  Fft(a);
  std::vector<double> power(size / 2 + 1);
  for (size_t k = 0; k <= size / 2; ++k) power[k] = std::norm(a[k]) * 4 / (gain * gain);
  return power;
}

// Averaged power spectrum over every whole block of `size` in `x` (Welch,
// half-overlapping), for broadband energy; scaled so that bins sum to the
// mean square of the signal (up to the window's equivalent width).
inline std::vector<double> AveragedSpectrum(const std::vector<double>& x, size_t size) {
  std::vector<double> sum(size / 2 + 1, 0.0);
  size_t blocks = 0;
  std::vector<std::complex<double>> a(size);
  double energy = 0;
  for (size_t i = 0; i < size; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(size));
    energy += w * w;
  }
  for (size_t from = 0; from + size <= x.size(); from += size / 2, ++blocks) {
    for (size_t i = 0; i < size; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(size));
      a[i] = x[from + i] * w;
    }
    Fft(a);
    for (size_t k = 0; k <= size / 2; ++k) sum[k] += std::norm(a[k]) * (k == 0 || k == size / 2 ? 1 : 2);
  }
  for (double& s : sum) s /= static_cast<double>(blocks) * energy * static_cast<double>(size);
  return sum;
}

inline double Decibels(double power) { return 10 * std::log10(std::max(power, 1e-30)); }

// The base-ten third-octave bands' centres from 25 Hz to 20 kHz.
inline std::vector<double> ThirdOctaveCentres() {
  std::vector<double> centres;
  for (int n = -17; n <= 13; ++n) centres.push_back(1000 * std::pow(10.0, n / 10.0));
  return centres;
}

// Power in each third-octave band of an averaged spectrum at `rate`.
inline std::vector<double> ThirdOctaveBands(const std::vector<double>& spectrum, double rate) {
  const size_t size = 2 * (spectrum.size() - 1);
  std::vector<double> bands;
  for (double centre : ThirdOctaveCentres()) {
    const double low = centre / std::pow(10.0, 0.05), high = centre * std::pow(10.0, 0.05);
    double sum = 0;
    for (size_t k = 1; k < spectrum.size(); ++k) {
      const double f = static_cast<double>(k) * rate / static_cast<double>(size);
      if (f >= low && f < high) sum += spectrum[k];
    }
    bands.push_back(sum);
  }
  return bands;
}

// The largest spur (dB against a full-scale tone) that the converter's hold,
// heard at the output rate, adds to a sine of `hertz` at the device's
// `rate`, before any quantisation. The held signal of x[n] = sin(2 pi f n /
// fs) has components at f + k fs for every whole k (sinc-weighted): whatever
// else comes out below the output's Nyquist is the conversion's own.
inline double LargestConversionSpur(int32_t rate, double hertz) {
  using platform::sound::kOutputRate;
  constexpr size_t kSize = 1 << 15;
  platform::sound::BandLimitedHold hold(rate, kOutputRate, 1);
  std::vector<float> out;
  for (int64_t n = 0; out.size() < 2 * kSize; ++n) {
    const float x = static_cast<float>(std::sin(2 * std::numbers::pi * hertz * static_cast<double>(n) / rate));
    hold.Push(&x, out);
  }
  const std::vector<double> held(out.begin(), out.end());
  const std::vector<double> power = PowerSpectrum(held, kSize / 2, kSize);
  const double binHz = static_cast<double>(kOutputRate) / kSize;
  std::vector<bool> own(power.size(), false);
  for (int k = -4; k <= 4; ++k) {
    const double f = std::abs(hertz + k * rate);
    if (f >= kOutputRate / 2.0) continue;
    const long centre = std::lround(f / binHz);
    for (long b = centre - 6; b <= centre + 6; ++b) {
      if (b >= 0 && b < static_cast<long>(own.size())) own[static_cast<size_t>(b)] = true;
    }
  }
  double largest = 0;
  for (size_t b = 4; b < power.size(); ++b) {
    if (!own[b]) largest = std::max(largest, power[b]);
  }
  return Decibels(largest);
}

}  // namespace sound_analysis
