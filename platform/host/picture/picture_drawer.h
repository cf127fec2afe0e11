// platform/host/picture/: how every host draws a retrace's picture: RGB, text, font, CP437, scaling.
//
// A retrace's picture, graphics or text, drawn by nearest pixel into an area
// of any size and in the pixel type the host packs colours into: the window's
// 32-bit pixels, the video's RGB triples, the page's RGBA.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/host/picture/nearest_scale.h"
#include "platform/host/picture/palette.h"
#include "platform/host/picture/text_render.h"
#include "platform/machine/picture.h"

namespace platform {

struct PictureSize {
  int width, height;
};
// The picture's own pixels: 320x200 in graphics mode, 720x400 in text mode.
PictureSize NativeSize(const Picture& picture);

class PictureDrawer {
 public:
  // `pack` turns an Rgb8 into an area pixel; `pitch` is in bytes.
  template <class Pixel, class Pack>
  void Draw(const Picture& picture, Pack pack, Pixel* area, int pitch, int width, int height);

 private:
  // The text screen's pixels, rendered again only for a new picture.
  const Rgb8* TextPixels(const Picture& picture);

  NearestScale scale_;
  std::vector<Rgb8> textRgb_;
  int64_t textSerial_ = 0;
};

template <class Pixel, class Pack>
void PictureDrawer::Draw(const Picture& picture, Pack pack, Pixel* area, int pitch, int width, int height) {
  const PictureSize size = NativeSize(picture);
  if (!scale_.Fits(size.width, size.height, width, height))
    scale_ = NearestScale(size.width, size.height, width, height);
  if (picture.mode == kModeGraphics) {
    const Palette8 palette = WidenPalette(picture.colours);
    Pixel colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = pack(palette[i]);
    scale_.Draw(
        picture.pixels.data(), [&colours](uint8_t index) { return colours[index]; }, area, pitch);
    return;
  }
  scale_.Draw(TextPixels(picture), pack, area, pitch);
}

}  // namespace platform
