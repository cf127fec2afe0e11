/*
 * Each draw reads the machine's VGA state and takes one of two paths: graphics pixels go through a
 * colour table built from the DAC, text is first rendered to RGB. Both end in the one cached
 * scaler, which writes packed pixels into the caller's area.
 */
#include "platform/host/window/picture_drawer.h"

#include "platform/host/picture/text_render.h"
#include "platform/machine/vga.h"

namespace platform {
namespace {

// SDL_MapRGB for opaque colours, with the format's fields copied once: a
// loop that stores pixels would otherwise read them again for every pixel.
class Packer {
 public:
  explicit Packer(const SDL_PixelFormat& f)
      : rLoss_(f.Rloss), gLoss_(f.Gloss), bLoss_(f.Bloss), rShift_(f.Rshift), gShift_(f.Gshift), bShift_(f.Bshift),
        alpha_(f.Amask) {}
  uint32_t operator()(uint8_t red, uint8_t green, uint8_t blue) const {
    // With 8-bit channels at shifts 16, 8 and 0 and an alpha mask of 0xFF000000, (255, 128, 0)
    // packs to 0xFFFF8000.
    return uint32_t(red >> rLoss_) << rShift_ | uint32_t(green >> gLoss_) << gShift_ |
           uint32_t(blue >> bLoss_) << bShift_ | alpha_;
  }

 private:
  uint32_t rLoss_, gLoss_, bLoss_, rShift_, gShift_, bShift_, alpha_;
};

}  // namespace

void PictureDrawer::Draw(const SDL_PixelFormat& format, uint32_t* area, int pitch, int width, int height) {
  const VgaState& vga = Vga();
  const Packer pack(format);
  if (vga.mode == kModeGraphics) {
    // Rebuilt at every draw, so a DAC change shows even when the window's pixels stay the same.
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
      const Rgb6 c = vga.dac[i];
      colours[i] = pack(Widen6(c.red), Widen6(c.green), Widen6(c.blue));
    }
    if (!scale_.Fits(kGraphicsWidth, kGraphicsHeight, width, height))
      scale_ = NearestScale(kGraphicsWidth, kGraphicsHeight, width, height);
    scale_.DrawIndexed(vga.window, colours, area, pitch);
    return;
  }
  // The renderer's bytes are read back as Rgb8; padding would misalign every pixel after the
  // first.
  static_assert(sizeof(Rgb8) == 3);
  // The size is constant, so only the first text draw allocates.
  textRgb_.resize(size_t(kTextPixelWidth) * kTextPixelHeight);
  RenderTextScreen(Text(), reinterpret_cast<uint8_t*>(textRgb_.data()));
  if (!scale_.Fits(kTextPixelWidth, kTextPixelHeight, width, height))
    scale_ = NearestScale(kTextPixelWidth, kTextPixelHeight, width, height);
  scale_.Draw(textRgb_.data(), [&pack](Rgb8 c) { return pack(c.red, c.green, c.blue); }, area, pitch);
}

}  // namespace platform
