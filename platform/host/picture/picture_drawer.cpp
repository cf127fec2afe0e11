/*
 * Sizes a picture by its mode and keeps the rendered text screen until the serial changes.
 */
#include "platform/host/picture/picture_drawer.h"

namespace platform {

PictureSize NativeSize(const Picture& picture) {
  if (picture.mode == kModeGraphics) return {kGraphicsWidth, kGraphicsHeight};
  return {kTextPixelWidth, kTextPixelHeight};
}

const Rgb8* PictureDrawer::TextPixels(const Picture& picture) {
  static_assert(sizeof(Rgb8) == 3);
  // The empty test forces the first render even when the serial equals textSerial_'s initial 0.
  if (textRgb_.empty() || picture.serial != textSerial_) {
    textRgb_.resize(size_t(kTextPixelWidth) * kTextPixelHeight);
    RenderTextScreen(picture.cells, reinterpret_cast<uint8_t*>(textRgb_.data()));
    textSerial_ = picture.serial;
  }
  return textRgb_.data();
}

}  // namespace platform
