// Giving rendered music the character of a sound device: its playback rate,
// its channels, the resolution of its samples, and the analog stage of the
// card after its converter. The digital steps are integer arithmetic, so that
// the same input always gives the same output.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/machine/sound/devices.h"

namespace platform::sound {

// The device's figures, from its row of the device table; none's for a value
// that is no device.
DeviceShape ShapeOf(Device device);

// Float sample (full scale 1.0) to 16 bits: nearest, halves upwards, clipped.
inline int16_t FromFloat(float sample) {
  if (sample != sample) return 0;  // NaN
  // Exact: a float times a power of two, plus a half, fits a double. The
  // floor by hand: std::floor is a library call on a plain x86-64 build.
  double x = static_cast<double>(sample) * 32768.0 + 0.5;
  x = x < -32768.0 ? -32768.0 : x > 32767.0 ? 32767.0 : x;
  const int32_t whole = static_cast<int32_t>(x);
  return static_cast<int16_t>(whole - (static_cast<double>(whole) > x ? 1 : 0));
}
// Master volume 0 to 63 as the gain volume/63, nearest, halves away from zero.
inline int16_t ApplyGain(int16_t sample, int volume) {
  volume = volume < 0 ? 0 : volume > 63 ? 63 : volume;
  const int32_t product = sample * volume;
  // product / 63 is never halfway between two integers.
  const int32_t magnitude = (2 * (product < 0 ? -product : product) + 63) / 126;
  return static_cast<int16_t>(product < 0 ? -magnitude : magnitude);
}
// Keeps `bits` of resolution: the nearest of 2^bits levels (halves upwards,
// clipped to the top level), still on the 16-bit scale.
inline int16_t Quantize(int16_t sample, int levelBits) {
  if (levelBits >= 16) return sample;
  const int shift = 16 - levelBits;
  const int32_t top = (1 << (levelBits - 1)) - 1;
  int32_t level = (sample + (1 << (shift - 1))) >> shift;
  level = level < -top - 1 ? -top - 1 : level > top ? top : level;
  return static_cast<int16_t>(level * (1 << shift));
}

}  // namespace platform::sound
