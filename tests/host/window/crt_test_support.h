// The pictures and sizes the CRT shader is checked at, natively and in the
// browser, against the processor's scaler.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "platform/host/picture/scale_mode.h"
#include "platform/machine/picture.h"

namespace platform::testing_support {

// Graphics: all 256 colour registers, a new colour at almost every pixel (so
// every blend of two columns and two rows shows), full and dark colours for
// the stripes' saturation.
inline Picture CrtGraphicsPicture() {
  Picture picture;
  picture.mode = kModeGraphics;
  for (int i = 0; i < 256; ++i)
    picture.colours[i] = {uint8_t(i < 16 ? 63 * (i & 1) : i % 64), uint8_t(i < 16 ? 63 * (i >> 1 & 1) : i * 5 % 64),
                          uint8_t(i < 16 ? 63 * (i >> 2 & 1) : i * 11 % 64)};
  for (int y = 0; y < kGraphicsHeight; ++y)
    for (int x = 0; x < kGraphicsWidth; ++x)
      picture.pixels[size_t(y) * kGraphicsWidth + x] =
          uint8_t(y < 100 ? x * 7 + y * 13 + (x ^ y) : (x / 16 + y / 10) % 16);
  picture.serial = 1;
  return picture;
}

// Text: every character in every attribute.
inline Picture CrtTextPicture() {
  Picture picture;
  picture.mode = kModeText;
  for (int row = 0; row < kTextRows; ++row)
    for (int column = 0; column < kTextColumns; ++column)
      picture.cells[row][column] = {uint8_t(row * kTextColumns + column), uint8_t(row * 7 + column * 3)};
  picture.serial = 2;
  return picture;
}

struct CrtCase {
  const char* name;
  bool text;
  ScaleMode mode;
  int width, height;  // the output, bars included
};
// At three times the picture's size and more the look is drawn; below, the
// picture without it.
inline constexpr CrtCase kCrtCases[] = {
    {"graphics-sharp-960x720", false, ScaleMode::Sharp, 960, 720},      // 3 x 3.6
    {"graphics-sharp-1920x1080", false, ScaleMode::Sharp, 1920, 1080},  // pillarboxed 1440x1080
    {"graphics-integer-1280x1024", false, ScaleMode::Integer, 1280, 1024},
    {"graphics-nearest-1001x751", false, ScaleMode::Nearest, 1001, 751},
    {"graphics-sharp-800x600", false, ScaleMode::Sharp, 800, 600},  // below 3x: no look
    {"text-sharp-2200x1650", true, ScaleMode::Sharp, 2200, 1650},
    {"text-sharp-960x720", true, ScaleMode::Sharp, 960, 720},  // below 3x: no look
};

// What the shader may differ from the processor by: its scanlines' light
// comes from a float cosine, which can round a row's gain one step the
// other way. At most one level in any channel, in at most 1 % of the
// picture's channel values.
inline constexpr int kCrtMaxLevelDifference = 1;
inline constexpr double kCrtMaxDifferingShare = 0.01;

}  // namespace platform::testing_support
