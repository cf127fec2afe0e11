// The adapter's picture, graphics or text, drawn as 32-bit pixels of a given
// format into an area of any size.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/host/picture/nearest_scale.h"
#include "platform/host/picture/text_render.h"

namespace platform {

class PictureDrawer {
 public:
  // `format` has 4 bytes per pixel; `pitch` is in bytes.
  void Draw(const SDL_PixelFormat& format, uint32_t* area, int pitch, int width, int height);

 private:
  NearestScale scale_;
  std::vector<Rgb8> textRgb_;
};

}  // namespace platform
