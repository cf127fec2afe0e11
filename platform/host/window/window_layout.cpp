/*
 * Works out window and picture sizes in integer arithmetic that rounds down. WindowScale and
 * FitWindow size the window itself, while ShownPicture takes the mode's area from PictureAreaFor
 * and lets PlacePicture position the picture inside it.
 */
#include "platform/host/window/window_layout.h"

#include <algorithm>
#include <cstdint>

#include "platform/host/picture/scaler.h"

namespace platform {

int WindowScale(int usableWidth, int usableHeight) {
  // For 1920x1080, width allows 5 and height 3, so the result is 3, a 960x720 window.
  const int byWidth = usableWidth * 85 / (100 * kWindowUnitWidth);
  const int byHeight = usableHeight * 85 / (100 * kWindowUnitHeight);
  return std::max(2, std::min(byWidth, byHeight));
}

WindowSize FitWindow(int width, int height, int roomWidth, int roomHeight) {
  WindowSize size{width, height};
  if (width > roomWidth || height > roomHeight) {
    // An exact 4:3 shape whose width divides by 320 also has a height that divides by 240. The
    // 64-bit products keep the comparison from overflowing.
    if (width % kWindowUnitWidth == 0 && int64_t(width) * kWindowUnitHeight == int64_t(height) * kWindowUnitWidth) {
      const int scale = std::min(roomWidth / kWindowUnitWidth, roomHeight / kWindowUnitHeight);
      size = {kWindowUnitWidth * scale, kWindowUnitHeight * scale};
    } else if (int64_t(width) * roomHeight > int64_t(height) * roomWidth) {
      size = {roomWidth, int(int64_t(height) * roomWidth / width)};
    } else {
      size = {int(int64_t(width) * roomHeight / height), roomHeight};
    }
  }
  // A room under one unit gives scale 0; this raises it to 320x240, which may then exceed the
  // room.
  return {std::max(size.width, kWindowUnitWidth), std::max(size.height, kWindowUnitHeight)};
}

PictureArea FitFourByThree(int outputWidth, int outputHeight) {
  int width = outputWidth;
  int height = outputWidth * 3 / 4;
  if (height > outputHeight) {
    height = outputHeight;
    width = outputHeight * 4 / 3;
  }
  return {(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
}

PictureArea PictureAreaFor(ScaleMode mode, int outputWidth, int outputHeight) {
  if (mode == ScaleMode::Integer) return {0, 0, outputWidth, outputHeight};
  return FitFourByThree(outputWidth, outputHeight);
}

PictureArea ShownPicture(ScaleMode mode, int sourceWidth, int sourceHeight, int outputWidth, int outputHeight) {
  const PictureArea area = PictureAreaFor(mode, outputWidth, outputHeight);
  const ScaledRect place = PlacePicture(mode, sourceWidth, sourceHeight, area.width, area.height);
  // The placement is relative to the area, so the area's origin is added.
  return {area.x + place.x, area.y + place.y, place.width, place.height};
}

}  // namespace platform
