#include "platform/host/record/video_painter.h"

#include <algorithm>

#include "platform/host/record/yuv420.h"

namespace platform {

VideoPainter::VideoPainter(const ScaleSettings& scale) {
  // The video scales as the window does; the planes take the mode alone.
  rgbDrawer_.SetSettings(scale);
  const ScaleSettings plane{scale.mode, false};
  drawer_.SetSettings(plane);
  uDrawer_.SetSettings(plane);
  vDrawer_.SetSettings(plane);
}

// Every host draws the retrace's picture the same way, each at its own
// size. The 4:2:0 planes are drawn from the colours' own Y, U and V, the
// colour planes at half the size, so no pixel is converted.
void VideoPainter::Draw(const Picture& picture, uint8_t* out, int w, int h, bool yuv) {
  if (!yuv) {
    rgbDrawer_.Draw(
        picture, [](Rgb8 c) { return c; }, reinterpret_cast<Rgb8*>(out), w * 3, w, h);
    return;
  }
  uint8_t* u = out + static_cast<size_t>(w) * static_cast<size_t>(h);
  uint8_t* v = u + static_cast<size_t>(w / 2) * static_cast<size_t>(h / 2);
  if (CrtDrawnAt(picture, w, h)) {
    DrawYuvFromRgb(picture, out, u, v, w, h);
    return;
  }
  // The three planes side by side, each with a scaler of its own. Each
  // plane's values are affine in red, green and blue, so blending them is
  // blending the colours.
  lumaJob_.Start([this, &picture, out, w, h] {
    drawer_.Draw(
        picture, [](Rgb8 c) { return ToYuv(c).y; }, out, w, w, h);
  });
  uJob_.Start([this, &picture, u, w, h] {
    uDrawer_.Draw(
        picture, [](Rgb8 c) { return ToYuv(c).u; }, u, w / 2, w / 2, h / 2);
  });
  vDrawer_.Draw(
      picture, [](Rgb8 c) { return ToYuv(c).v; }, v, w / 2, w / 2, h / 2);
  lumaJob_.Wait();
  uJob_.Wait();
}

bool VideoPainter::CrtDrawnAt(const Picture& picture, int w, int h) const {
  const ScaleSettings& settings = rgbDrawer_.Settings();
  if (!settings.crt) return false;
  const PictureSize size = NativeSize(picture);
  const ScaledRect rect = PlacePicture(settings.mode, size.width, size.height, w, h);
  return CrtDrawn(size.width, size.height, rect.width, rect.height);
}

// The CRT's stripes act on red, green and blue: drawn in RGB, then made
// into the planes, each colour sample from the mean of its 2x2 pixels.
void VideoPainter::DrawYuvFromRgb(const Picture& picture, uint8_t* y, uint8_t* u, uint8_t* v, int w, int h) {
  rgb_.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  rgbDrawer_.Draw(
      picture, [](Rgb8 c) { return c; }, rgb_.data(), w * 3, w, h);
  const auto band = [this, y, u, v, w](int firstRow, int lastRow) {
    for (int row = firstRow; row < lastRow; row += 2) {
      const Rgb8* top = rgb_.data() + static_cast<size_t>(row) * w;
      const Rgb8* bottom = top + w;
      uint8_t* y0 = y + static_cast<size_t>(row) * w;
      uint8_t* y1 = y0 + w;
      uint8_t* uRow = u + static_cast<size_t>(row / 2) * (w / 2);
      uint8_t* vRow = v + static_cast<size_t>(row / 2) * (w / 2);
      for (int x = 0; x < w; x += 2) {
        const Rgb8 p[4] = {top[x], top[x + 1], bottom[x], bottom[x + 1]};
        y0[x] = ToYuv(p[0]).y;
        y0[x + 1] = ToYuv(p[1]).y;
        y1[x] = ToYuv(p[2]).y;
        y1[x + 1] = ToYuv(p[3]).y;
        const Rgb8 mean{uint8_t((p[0].red + p[1].red + p[2].red + p[3].red + 2) / 4),
                        uint8_t((p[0].green + p[1].green + p[2].green + p[3].green + 2) / 4),
                        uint8_t((p[0].blue + p[1].blue + p[2].blue + p[3].blue + 2) / 4)};
        const Yuv c = ToYuv(mean);
        uRow[x / 2] = c.u;
        vRow[x / 2] = c.v;
      }
    }
  };
  // Three bands of whole row pairs, side by side.
  const int third = (h / 2 + 2) / 3 * 2;
  lumaJob_.Start([&band, third] { band(0, third); });
  uJob_.Start([&band, third, h] { band(third, std::min(h, 2 * third)); });
  band(std::min(h, 2 * third), h);
  lumaJob_.Wait();
  uJob_.Wait();
}

}  // namespace platform
