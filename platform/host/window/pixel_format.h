// An SDL pixel format's packing of opaque colours, for the picture drawer.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "platform/host/picture/palette.h"

namespace platform {

// SDL_MapRGB for opaque colours, with the format's fields copied once: a
// loop that stores pixels would otherwise read them again for every pixel.
class Packer {
 public:
  explicit Packer(const SDL_PixelFormat& f)
      : rLoss_(f.Rloss),
        gLoss_(f.Gloss),
        bLoss_(f.Bloss),
        rShift_(f.Rshift),
        gShift_(f.Gshift),
        bShift_(f.Bshift),
        alpha_(f.Amask) {}
  uint32_t operator()(Rgb8 c) const {
    return uint32_t(c.red >> rLoss_) << rShift_ | uint32_t(c.green >> gLoss_) << gShift_ |
           uint32_t(c.blue >> bLoss_) << bShift_ | alpha_;
  }

 private:
  uint32_t rLoss_, gLoss_, bLoss_, rShift_, gShift_, bShift_, alpha_;
};

}  // namespace platform
