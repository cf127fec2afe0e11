// platform/host/picture/: how every host draws a retrace's picture: RGB, text, font, CP437, scaling.
//
// The one scaler of every host: a retrace's picture, graphics or text, drawn
// into an area of any size, in the pixel type the host packs colours into
// (the window's 32-bit pixels, the page's RGBA, the video's RGB triples), so
// that the window, the page and the video show the same pixels.
//
// Every mode is two taps per axis: an area pixel is a blend of at most two
// neighbouring source columns and two source rows, with weights worked out
// once per size. Each source row is scaled across once into a row of area
// pixels; the area's rows are those rows, copied or blended two at a time.
//
// Modes:
// - sharp: an integer prescale to the largest whole multiple that fits, then
//   linear filtering to the area: every source pixel covers the same area
//   and only its edges blend;
// - integer: the largest whole multiple in each direction that keeps 4:3
//   within 1 %, centred in black bars: every source row and column the same
//   number of area pixels;
// - nearest: each area pixel takes the source pixel under its centre.
// The CRT look, on top of any of them where the picture is at least three
// times its source size, shades each row by its place on the 400 lines a
// 31 kHz monitor draws (the 200 graphics rows are scanned twice) and each
// column by an aperture-grille stripe of red, green and blue.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/host/picture/palette.h"
#include "platform/host/picture/scale_mode.h"
#include "platform/host/picture/text_render.h"
#include "platform/machine/picture.h"

namespace platform {

struct PictureSize {
  int width, height;
};
// The picture's own pixels: 320x200 in graphics mode, 720x400 in text mode.
PictureSize NativeSize(const Picture& picture);

// Where a mode puts the picture inside an area: all of it, except integer
// mode's bars.
struct ScaledRect {
  int x, y, width, height;
  bool operator==(const ScaledRect&) const = default;
};
ScaledRect PlacePicture(ScaleMode mode, int sourceWidth, int sourceHeight, int areaWidth, int areaHeight);

// One area pixel along an axis: `weight` of 256 from source pixel `second`,
// the rest from `first` (equal when the pixel takes one source pixel alone).
struct ScaleTap {
  uint16_t first, second;
  uint16_t weight;
};
// The taps of `area` pixels drawing `source` pixels (area is the picture's
// own extent, inside any bars).
std::vector<ScaleTap> AxisTaps(ScaleMode mode, int source, int area);

// The CRT look: the lines the monitor draws, and where it is drawn at all.
constexpr int kCrtLines = 400;
bool CrtDrawn(int sourceWidth, int sourceHeight, int width, int height);
// Each row's brightness of 256 on the monitor's lines across `height` rows.
std::vector<uint16_t> ScanlineGains(int height);
// A colour through the stripe of column `phase` (0..2), brightened so that
// the scanlines and the stripes together keep a mid grey about as bright.
Rgb8 CrtStripe(Rgb8 colour, int phase);
constexpr int kCrtStripes = 3;

class Scaler {
 public:
  explicit Scaler(ScaleSettings settings = {}) : settings_(settings) {}

  void SetSettings(ScaleSettings settings) {
    if (settings == settings_) return;
    settings_ = settings;
    layout_ = Layout{};
  }
  const ScaleSettings& Settings() const { return settings_; }

  // Fills the whole area (bars included). `pack` turns an Rgb8 into an area
  // pixel: Rgb8 itself, or a 32-bit pixel of four 8-bit channels in any
  // order (blends work byte by byte, and pack's black gives the bits that
  // stay set, such as an opaque alpha); `pitch` is in bytes.
  template <class Pixel, class Pack>
  void Draw(const Picture& picture, Pack pack, Pixel* area, int pitch, int width, int height);

 private:
  struct Layout {
    int sourceWidth = 0, sourceHeight = 0, width = 0, height = 0;
    ScaledRect rect{};
    std::vector<ScaleTap> columns, rows;
    std::vector<uint16_t> rowGain;  // 256 everywhere without the CRT look
    bool crt = false;
  };
  void Prepare(int sourceWidth, int sourceHeight, int width, int height);
  // The text screen's pixels, rendered again only for a new picture.
  const Rgb8* TextPixels(const Picture& picture);

  ScaleSettings settings_;
  Layout layout_;
  std::vector<Rgb8> textRgb_;
  int64_t textSerial_ = 0;
  // Two source rows scaled across, by the source row they hold.
  std::vector<uint8_t> rowStore_[2];
  int storedRow_[2] = {-1, -1};
};

namespace scale_detail {

// a * wa + b * wb, over 256, in each byte; wa + wb <= 256.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb) {
  const uint32_t low = (((a & 0x00FF00FFu) * wa + (b & 0x00FF00FFu) * wb) >> 8) & 0x00FF00FFu;
  const uint32_t high = (((a >> 8) & 0x00FF00FFu) * wa + ((b >> 8) & 0x00FF00FFu) * wb) & 0xFF00FF00u;
  return low | high;
}
inline Rgb8 Mix(Rgb8 a, Rgb8 b, uint32_t wa, uint32_t wb) {
  return {uint8_t((a.red * wa + b.red * wb) >> 8), uint8_t((a.green * wa + b.green * wb) >> 8),
          uint8_t((a.blue * wa + b.blue * wb) >> 8)};
}
inline uint32_t Keep(uint32_t pixel, uint32_t bits) { return pixel | bits; }
inline Rgb8 Keep(Rgb8 pixel, Rgb8) { return pixel; }

// One source row scaled across: `colour(sourcePixel, column)` gives the
// area pixel of a source pixel at an area column.
template <class Pixel, class Source, class Colour>
void ScaleAcross(const Source* in, const std::vector<ScaleTap>& columns, Colour colour, Pixel* out) {
  const int width = int(columns.size());
  for (int x = 0; x < width; ++x) {
    const ScaleTap t = columns[x];
    const Pixel a = colour(in[t.first], x);
    out[x] = t.weight == 0 ? a : Mix(a, colour(in[t.second], x), 256 - t.weight, t.weight);
  }
}

template <class Pixel>
void MixRows(const Pixel* a, const Pixel* b, uint32_t wa, uint32_t wb, Pixel keep, Pixel* out, int width) {
  for (int x = 0; x < width; ++x) out[x] = Keep(Mix(a[x], b[x], wa, wb), keep);
}

}  // namespace scale_detail

template <class Pixel, class Pack>
void Scaler::Draw(const Picture& picture, Pack pack, Pixel* area, int pitch, int width, int height) {
  static_assert(sizeof(Pixel) == 4 || sizeof(Pixel) == 3);
  const PictureSize size = NativeSize(picture);
  Prepare(size.width, size.height, width, height);
  const Layout& l = layout_;
  const ScaledRect r = l.rect;
  const Pixel black = pack(Rgb8{0, 0, 0});
  uint8_t* bytes = reinterpret_cast<uint8_t*>(area);
  auto row = [&](int y) { return reinterpret_cast<Pixel*>(bytes + size_t(y) * pitch); };

  // The bars.
  for (int y = 0; y < height; ++y) {
    Pixel* out = row(y);
    if (y < r.y || y >= r.y + r.height) {
      for (int x = 0; x < width; ++x) out[x] = black;
      continue;
    }
    for (int x = 0; x < r.x; ++x) out[x] = black;
    for (int x = r.x + r.width; x < width; ++x) out[x] = black;
  }
  if (r.width <= 0 || r.height <= 0) return;

  // How a source pixel becomes an area pixel, striped when the CRT is drawn.
  const int phases = l.crt ? kCrtStripes : 1;
  Pixel colours[kCrtStripes][256];
  const Rgb8* text = nullptr;
  if (picture.mode == kModeGraphics) {
    const Palette8 palette = WidenPalette(picture.colours);
    for (int p = 0; p < phases; ++p)
      for (int i = 0; i < 256; ++i) colours[p][i] = pack(l.crt ? CrtStripe(palette[i], p) : palette[i]);
  } else {
    text = TextPixels(picture);
  }
  storedRow_[0] = storedRow_[1] = -1;
  auto across = [&](int sourceRow) -> const Pixel* {
    for (int s = 0; s < 2; ++s)
      if (storedRow_[s] == sourceRow) return reinterpret_cast<const Pixel*>(rowStore_[s].data());
    // Rows are asked for in order: the lower one goes.
    const int s = storedRow_[0] < storedRow_[1] ? 0 : 1;
    rowStore_[s].resize(size_t(r.width) * sizeof(Pixel));
    Pixel* out = reinterpret_cast<Pixel*>(rowStore_[s].data());
    if (text == nullptr) {
      const uint8_t* in = picture.pixels.data() + size_t(sourceRow) * size.width;
      if (phases == 1)
        scale_detail::ScaleAcross(in, l.columns, [&](uint8_t i, int) { return colours[0][i]; }, out);
      else
        scale_detail::ScaleAcross(in, l.columns, [&](uint8_t i, int x) { return colours[x % kCrtStripes][i]; }, out);
    } else {
      const Rgb8* in = text + size_t(sourceRow) * size.width;
      if (phases == 1)
        scale_detail::ScaleAcross(in, l.columns, [&](Rgb8 c, int) { return pack(c); }, out);
      else
        scale_detail::ScaleAcross(in, l.columns, [&](Rgb8 c, int x) { return pack(CrtStripe(c, x % kCrtStripes)); },
                                  out);
    }
    storedRow_[s] = sourceRow;
    return out;
  };

  const size_t rowBytes = size_t(r.width) * sizeof(Pixel);
  const Pixel* previous = nullptr;
  for (int y = 0; y < r.height; ++y) {
    Pixel* out = row(r.y + y) + r.x;
    const ScaleTap t = l.rows[y];
    const uint32_t gain = l.rowGain[y];
    if (previous != nullptr) {
      const ScaleTap p = l.rows[y - 1];
      if (p.first == t.first && p.second == t.second && p.weight == t.weight && l.rowGain[y - 1] == gain) {
        std::memcpy(out, previous, rowBytes);
        previous = out;
        continue;
      }
    }
    const uint32_t wb = t.weight * gain >> 8;
    const uint32_t wa = (256 - t.weight) * gain >> 8;
    if (wb == 0 && wa == 256) {
      std::memcpy(out, across(t.first), rowBytes);
    } else {
      const Pixel* a = across(t.first);
      const Pixel* b = wb == 0 ? a : across(t.second);
      scale_detail::MixRows(a, b, wa, wb, black, out, r.width);
    }
    previous = out;
  }
}

}  // namespace platform
