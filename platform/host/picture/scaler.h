// platform/host/picture/: how every host draws a retrace's picture: RGB, text, font, CP437, scaling.
//
// The one scaler of every host: a retrace's picture, graphics or text, drawn
// into an area of any size, in the pixel type the host packs colours into
// (the window's 32-bit pixels, the page's RGBA, the video's RGB triples), so
// that the window and the video show the same pixels. (The page takes the
// picture at its own size and draws the same modes in the browser.)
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
// The aperture grille: column x is stripe x % 3, red, green or blue. Each
// channel's factor of 256 in a stripe: its own stripe's or another's, with
// the light the scanlines and stripes take made good (a sum saturates at 255).
constexpr int kCrtStripes = 3;
uint32_t StripeFactor(bool ownStripe);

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
// One byte: a plane of one component (the video's 4:2:0 planes).
inline uint8_t Mix(uint8_t a, uint8_t b, uint32_t wa, uint32_t wb) { return uint8_t((a * wa + b * wb) >> 8); }
inline uint32_t Keep(uint32_t pixel, uint32_t bits) { return pixel | bits; }
inline Rgb8 Keep(Rgb8 pixel, Rgb8) { return pixel; }
inline uint8_t Keep(uint8_t pixel, uint8_t) { return pixel; }

// The columns of a row in units: a run of `length` area pixels that take
// source pixel `first` alone, then, when `weight` is not 0, one pixel
// blended from `first` and `next`.
struct Unit {
  uint16_t first, next, weight, length;
};
std::vector<Unit> Units(const std::vector<ScaleTap>& taps);
// A row scaled across writes up to this many pixels past its end.
constexpr int kRowSlack = 4;

// One source row scaled across; `colour(sourcePixel)` gives its area pixel.
// Runs are written four pixels at a time, and a unit without a blended
// pixel writes its run's colour once more: what runs over is written again
// by the units after it.
template <class Pixel, class Source, class Colour>
void ScaleAcross(const Source* in, const std::vector<Unit>& units, Colour colour, Pixel* out) {
  Pixel* at = out;
  for (const Unit& u : units) {
    const Pixel c = colour(in[u.first]);
    for (int n = 0; n < u.length; n += 4) at[n] = at[n + 1] = at[n + 2] = at[n + 3] = c;
    at += u.length;
    *at = Mix(c, colour(in[u.next]), 256 - u.weight, u.weight);
    at += u.weight != 0;
  }
}

// out = a * wa + b * wb over 256 in each byte, with `keep`'s bits set.
void MixRows(const uint32_t* a, const uint32_t* b, uint32_t wa, uint32_t wb, uint32_t keep, uint32_t* out, int width);
template <class Pixel>
void MixRows(const Pixel* a, const Pixel* b, uint32_t wa, uint32_t wb, Pixel keep, Pixel* out, int width) {
  for (int x = 0; x < width; ++x) out[x] = Keep(Mix(a[x], b[x], wa, wb), keep);
}

// The CRT's rows: byte k of column x is min(255, a * wa >> 8 + b * wb >> 8)
// with the weights of the column's stripe, weights[x % 3][k] (a's) and
// weights[x % 3][4 + k] (b's); the weights stay below 512.
using StripeWeights = uint16_t[kCrtStripes][8];
void StripeRows(const uint32_t* a, const uint32_t* b, const StripeWeights& weights, uint32_t keep, uint32_t* out,
                int width);
inline uint8_t StripeByte(uint8_t a, uint8_t b, uint32_t wa, uint32_t wb) {
  const uint32_t v = (a * wa >> 8) + (b * wb >> 8);
  return uint8_t(v > 255 ? 255 : v);
}
inline void StripeRows(const Rgb8* a, const Rgb8* b, const StripeWeights& weights, Rgb8, Rgb8* out, int width) {
  for (int x = 0; x < width; ++x) {
    const uint16_t* w = weights[x % kCrtStripes];
    out[x] = {StripeByte(a[x].red, b[x].red, w[0], w[4]), StripeByte(a[x].green, b[x].green, w[1], w[5]),
              StripeByte(a[x].blue, b[x].blue, w[2], w[6])};
  }
}

// A plane of one component has no stripes (the CRT is not drawn there).
inline void StripeRows(const uint8_t* a, const uint8_t* b, const StripeWeights& weights, uint8_t, uint8_t* out,
                       int width) {
  for (int x = 0; x < width; ++x) out[x] = StripeByte(a[x], b[x], weights[0][0], weights[0][4]);
}

// Which byte of a pixel holds red, green and blue (the alpha or unused byte is the fourth).
struct ChannelBytes {
  int red, green, blue;
};
template <class Pixel, class Pack>
ChannelBytes FindChannelBytes(Pack pack) {
  if constexpr (sizeof(Pixel) == 3) {
    return {0, 1, 2};
  } else {
    const uint32_t black = pack(Rgb8{0, 0, 0});
    const auto byteOf = [&](uint32_t lit) {
      const uint32_t bits = lit ^ black;
      for (int k = 0; k < 4; ++k)
        if ((bits >> (8 * k) & 0xFF) == 0xFF) return k;
      return 0;
    };
    return {byteOf(pack(Rgb8{255, 0, 0})), byteOf(pack(Rgb8{0, 255, 0})), byteOf(pack(Rgb8{0, 0, 255}))};
  }
}

}  // namespace scale_detail

class Scaler {
 public:
  explicit Scaler(ScaleSettings settings = {}) : settings_(settings) {}

  void SetSettings(ScaleSettings settings) {
    if (settings == settings_) return;
    settings_ = settings;
    layout_ = Layout{};
    haveLast_ = false;
  }
  const ScaleSettings& Settings() const { return settings_; }

  // Fills the whole area (bars included). `pack` turns an Rgb8 into an area
  // pixel: Rgb8 itself, or a 32-bit pixel of four 8-bit channels in any
  // order (blends work byte by byte, and pack's black gives the bits that
  // stay set, such as an opaque alpha); `pitch` is in bytes.
  template <class Pixel, class Pack>
  void Draw(const Picture& picture, Pack pack, Pixel* area, int pitch, int width, int height) {
    DrawRows(picture, pack, area, pitch, width, height, nullptr);
    Remember(picture, area, pitch, width, height);
  }

  // The area rows drawn, [first, last); empty when first == last.
  struct RowSpan {
    int first, last;
  };
  // As Draw, into an area that still holds what this scaler's last Draw or
  // DrawChanges left there (a window's surface): only the rows whose source
  // rows changed are drawn again, the rest are left as they are. A wireframe
  // frame changes a few rows; a palette change changes them all.
  template <class Pixel, class Pack>
  RowSpan DrawChanges(const Picture& picture, Pack pack, Pixel* area, int pitch, int width, int height) {
    if (!SameAsLast(picture, area, pitch, width, height)) {
      Draw(picture, pack, area, pitch, width, height);
      return {0, height};
    }
    const RowSpan span = DrawRows(picture, pack, area, pitch, width, height, changed_.data());
    Remember(picture, area, pitch, width, height);
    return span;
  }

 private:
  // Draws the picture's rows, all of them or those whose source rows are
  // marked in `changed`; the bars only with all.
  template <class Pixel, class Pack>
  RowSpan DrawRows(const Picture& picture, Pack pack, Pixel* area, int pitch, int width, int height,
                   const uint8_t* changed);
  // Whether the last picture went into this area at this size, in this mode;
  // if so, marks in changed_ the source rows that differ from it.
  bool SameAsLast(const Picture& picture, const void* area, int pitch, int width, int height);
  void Remember(const Picture& picture, const void* area, int pitch, int width, int height);

  struct Layout {
    int sourceWidth = 0, sourceHeight = 0, width = 0, height = 0;
    ScaledRect rect{};
    std::vector<ScaleTap> columns, rows;
    std::vector<scale_detail::Unit> units;  // the columns in runs
    std::vector<uint16_t> rowGain;          // 256 everywhere without the CRT look
    bool crt = false;
  };
  void Prepare(int sourceWidth, int sourceHeight, int width, int height);
  // The text screen's pixels, rendered again only for a new picture.
  const Rgb8* TextPixels(const Picture& picture);

  ScaleSettings settings_;
  Layout layout_;
  std::vector<Rgb8> textRgb_;
  int64_t textSerial_ = 0;
  // What the last drawing showed, and where it went.
  Picture last_;
  bool haveLast_ = false;
  const void* lastArea_ = nullptr;
  int lastPitch_ = 0, lastWidth_ = 0, lastHeight_ = 0;
  std::vector<uint8_t> changed_;  // per source row
  // Two source rows scaled across, by the source row they hold.
  std::vector<uint8_t> rowStore_[2];
  int storedRow_[2] = {-1, -1};
};

template <class Pixel, class Pack>
Scaler::RowSpan Scaler::DrawRows(const Picture& picture, Pack pack, Pixel* area, int pitch, int width, int height,
                                 const uint8_t* changed) {
  static_assert(sizeof(Pixel) == 4 || sizeof(Pixel) == 3 || sizeof(Pixel) == 1);
  const PictureSize size = NativeSize(picture);
  Prepare(size.width, size.height, width, height);
  const Layout& l = layout_;
  const ScaledRect r = l.rect;
  // The CRT's stripes are colours: a plane of one component is drawn without the look.
  const bool crt = l.crt && sizeof(Pixel) > 1;

  const Pixel black = pack(Rgb8{0, 0, 0});
  uint8_t* bytes = reinterpret_cast<uint8_t*>(area);
  auto row = [&](int y) { return reinterpret_cast<Pixel*>(bytes + size_t(y) * pitch); };

  // The bars.
  for (int y = 0; y < height && changed == nullptr; ++y) {
    Pixel* out = row(y);
    if (y < r.y || y >= r.y + r.height) {
      for (int x = 0; x < width; ++x) out[x] = black;
      continue;
    }
    for (int x = 0; x < r.x; ++x) out[x] = black;
    for (int x = r.x + r.width; x < width; ++x) out[x] = black;
  }
  RowSpan span{0, 0};
  if (r.width <= 0 || r.height <= 0) return span;

  Pixel colours[256];
  const Rgb8* text = nullptr;
  if (picture.mode == kModeGraphics) {
    const Palette8 palette = WidenPalette(picture.colours);
    for (int i = 0; i < 256; ++i) colours[i] = pack(palette[i]);
  } else {
    text = TextPixels(picture);
  }
  storedRow_[0] = storedRow_[1] = -1;
  auto across = [&](int sourceRow) -> const Pixel* {
    for (int s = 0; s < 2; ++s)
      if (storedRow_[s] == sourceRow) return reinterpret_cast<const Pixel*>(rowStore_[s].data());
    // Rows are asked for in order: the lower one goes.
    const int s = storedRow_[0] < storedRow_[1] ? 0 : 1;
    rowStore_[s].resize(size_t(r.width + scale_detail::kRowSlack) * sizeof(Pixel));
    Pixel* out = reinterpret_cast<Pixel*>(rowStore_[s].data());
    if (text == nullptr) {
      const uint8_t* in = picture.pixels.data() + size_t(sourceRow) * size.width;
      scale_detail::ScaleAcross(
          in, l.units, [&](uint8_t i) { return colours[i]; }, out);
    } else {
      const Rgb8* in = text + size_t(sourceRow) * size.width;
      scale_detail::ScaleAcross(in, l.units, pack, out);
    }
    storedRow_[s] = sourceRow;
    return out;
  };

  // The stripes' weights fall on the bytes that hold each channel.
  scale_detail::ChannelBytes channels{};
  if (crt) channels = scale_detail::FindChannelBytes<Pixel>(pack);
  const size_t rowBytes = size_t(r.width) * sizeof(Pixel);
  const Pixel* previous = nullptr;
  for (int y = 0; y < r.height; ++y) {
    Pixel* out = row(r.y + y) + r.x;
    const ScaleTap t = l.rows[y];
    if (changed != nullptr && changed[t.first] == 0 && changed[t.second] == 0) {
      previous = nullptr;
      continue;
    }
    if (span.first == span.last) span.first = r.y + y;
    span.last = r.y + y + 1;
    const uint32_t gain = crt ? l.rowGain[y] : 256;
    const uint32_t wb = t.weight * gain >> 8;
    const uint32_t wa = (256 - t.weight) * gain >> 8;
    if (previous != nullptr && l.rows[y - 1].first == t.first && l.rows[y - 1].second == t.second &&
        l.rows[y - 1].weight == t.weight && (crt ? l.rowGain[y - 1] : 256) == gain && !(wb == 0 && wa == 256)) {
      std::memcpy(out, previous, rowBytes);
    } else if (crt) {
      scale_detail::StripeWeights weights;
      for (int p = 0; p < kCrtStripes; ++p) {
        for (int k = 0; k < 4; ++k) {
          weights[p][k] = uint16_t(wa);  // the fourth byte passes through
          weights[p][4 + k] = uint16_t(wb);
        }
        const int bytes[3] = {channels.red, channels.green, channels.blue};
        for (int c = 0; c < 3; ++c) {
          const uint32_t f = StripeFactor(c == p);
          weights[p][bytes[c]] = uint16_t(wa * f >> 8);
          weights[p][4 + bytes[c]] = uint16_t(wb * f >> 8);
        }
      }
      const Pixel* a = across(t.first);
      const Pixel* b = wb == 0 ? a : across(t.second);
      scale_detail::StripeRows(a, b, weights, black, out, r.width);
    } else if (wb == 0 && wa == 256) {
      // A source row as it is, from the row scaled across (still in the cache).
      std::memcpy(out, across(t.first), rowBytes);
    } else {
      const Pixel* a = across(t.first);
      const Pixel* b = wb == 0 ? a : across(t.second);
      scale_detail::MixRows(a, b, wa, wb, black, out, r.width);
    }
    previous = out;
  }
  return span;
}

}  // namespace platform
