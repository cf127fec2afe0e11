#include "platform/host/picture/scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TESSARINE_STRIPES_AVX2 1
#endif

namespace platform {
namespace {

// The CRT's shape. Between two lines a row keeps 70 % of its light; each
// column's stripe keeps its own primary whole and the other two at 85 %; the
// light lost on average is made good by 1.2 (a colour saturates at 255).
constexpr double kScanlineDepth = 0.30;
constexpr double kStripeOthers = 0.85;
constexpr double kCrtBrightening = 1.2;

// Integer mode keeps the picture's shape within this of 4:3.
constexpr double kIntegerAspectTolerance = 0.01;

// Nearest: the source pixel under the centre of area pixel `i`:
// floor((i + 1/2) * source / area).
std::vector<ScaleTap> NearestTaps(int source, int area) {
  std::vector<ScaleTap> taps(size_t(std::max(area, 0)));
  for (int i = 0; i < area; ++i) {
    const auto s = uint16_t((2 * int64_t(i) + 1) * source / (2 * int64_t(area)));
    taps[i] = {s, s, 0};
  }
  return taps;
}

// Sharp: the source prescaled by the largest whole multiple p that fits, then
// sampled linearly at each area pixel's centre (clamped at the ends). Worked
// in integers so that every host gets the same weights.
std::vector<ScaleTap> SharpTaps(int source, int area) {
  const int64_t p = std::max(1, area / source);
  const int64_t prescaled = p * source;
  const int64_t den = 2 * int64_t(area);
  std::vector<ScaleTap> taps(size_t(std::max(area, 0)));
  for (int i = 0; i < area; ++i) {
    // The centre in prescaled pixels, less one half: num / den.
    const int64_t num = (2 * int64_t(i) + 1) * prescaled - area;
    int64_t at = 0, rest = 0;
    if (num > 0) {
      at = num / den;
      rest = num % den;
    }
    if (at >= prescaled - 1) {
      at = prescaled - 1;
      rest = 0;
    }
    const auto first = uint16_t(at / p);
    const auto second = uint16_t((at + 1) / p);
    const auto weight = uint16_t((rest * 256 + den / 2) / den);
    if (rest == 0 || first == second || weight == 0) taps[i] = {first, first, 0};
    else if (weight >= 256) taps[i] = {second, second, 0};
    else taps[i] = {first, second, weight};
  }
  return taps;
}

// How far a width x height picture is from 4:3, as a ratio's logarithm.
double AspectError(int width, int height) { return std::abs(std::log(double(width) * 3 / (double(height) * 4))); }

}  // namespace

std::optional<ScaleMode> ScaleModeNamed(std::string_view name) {
  if (name == "sharp") return ScaleMode::Sharp;
  if (name == "integer") return ScaleMode::Integer;
  if (name == "nearest") return ScaleMode::Nearest;
  return std::nullopt;
}

const char* ScaleModeName(ScaleMode mode) {
  switch (mode) {
    case ScaleMode::Sharp: return "sharp";
    case ScaleMode::Integer: return "integer";
    case ScaleMode::Nearest: return "nearest";
  }
  return "sharp";
}

PictureSize NativeSize(const Picture& picture) {
  if (picture.mode == kModeGraphics) return {kGraphicsWidth, kGraphicsHeight};
  return {kTextPixelWidth, kTextPixelHeight};
}

ScaledRect PlacePicture(ScaleMode mode, int sourceWidth, int sourceHeight, int areaWidth, int areaHeight) {
  const ScaledRect whole{0, 0, areaWidth, areaHeight};
  if (mode != ScaleMode::Integer) return whole;
  // The largest whole multiples within the tolerance; where none fits, the
  // ones nearest to 4:3 (of those, the largest).
  int bestX = 0, bestY = 0;
  double bestError = 0;
  bool bestWithin = false;
  for (int x = 1; x * sourceWidth <= areaWidth; ++x) {
    for (int y = 1; y * sourceHeight <= areaHeight; ++y) {
      const double error = AspectError(x * sourceWidth, y * sourceHeight);
      const bool within = error <= std::log1p(kIntegerAspectTolerance);
      const bool larger = int64_t(x) * y > int64_t(bestX) * bestY;
      bool better;
      if (bestX == 0) better = true;
      else if (within != bestWithin) better = within;
      else if (within) better = larger || (int64_t(x) * y == int64_t(bestX) * bestY && error < bestError);
      else better = error < bestError - 1e-12 || (std::abs(error - bestError) <= 1e-12 && larger);
      if (better) {
        bestX = x;
        bestY = y;
        bestError = error;
        bestWithin = within;
      }
    }
  }
  // An area smaller than the source: drawn by nearest pixel over all of it.
  if (bestX == 0) return whole;
  const int width = bestX * sourceWidth, height = bestY * sourceHeight;
  return {(areaWidth - width) / 2, (areaHeight - height) / 2, width, height};
}

std::vector<ScaleTap> AxisTaps(ScaleMode mode, int source, int area) {
  if (mode == ScaleMode::Sharp) return SharpTaps(source, area);
  return NearestTaps(source, area);
}

bool CrtDrawn(int sourceWidth, int sourceHeight, int width, int height) {
  return width >= 3 * sourceWidth && height >= 3 * sourceHeight;
}

std::vector<uint16_t> ScanlineGains(int height) {
  // Each row's light, the mean of four samples across it; a line is
  // brightest at its centre and darkest where it meets the next.
  constexpr int kSamples = 4;
  constexpr double kPi = 3.14159265358979323846;
  std::vector<uint16_t> gains(size_t(std::max(height, 0)));
  for (int y = 0; y < height; ++y) {
    double light = 0;
    for (int k = 0; k < kSamples; ++k) {
      const double line = (y + (k + 0.5) / kSamples) * kCrtLines / height;
      const double c = std::cos(kPi * (line - std::floor(line)));
      light += 1 - kScanlineDepth * c * c;
    }
    gains[y] = uint16_t(std::lround(256 * light / kSamples));
  }
  return gains;
}

uint32_t StripeFactor(bool ownStripe) {
  return uint32_t(std::lround(256 * kCrtBrightening * (ownStripe ? 1.0 : kStripeOthers)));
}

namespace scale_detail {

std::vector<Unit> Units(const std::vector<ScaleTap>& taps) {
  std::vector<Unit> units;
  const int width = int(taps.size());
  for (int x = 0; x < width;) {
    Unit u{taps[x].first, taps[x].first, 0, 0};
    while (x < width && taps[x].weight == 0 && taps[x].first == u.first && u.length < 0xFFF0) {
      ++u.length;
      ++x;
    }
    if (x < width && taps[x].weight != 0 && (u.length == 0 || taps[x].first == u.first)) {
      u.first = taps[x].first;
      u.next = taps[x].second;
      u.weight = taps[x].weight;
      ++x;
    }
    units.push_back(u);
  }
  return units;
}

void MixRows(const uint32_t* a, const uint32_t* b, uint32_t wa, uint32_t wb, uint32_t keep, uint32_t* out, int width) {
  int x = 0;
#if defined(__SSE2__)
  // Four pixels at a time, each byte widened to 16 bits: 255 * 256 still fits.
  const __m128i zero = _mm_setzero_si128();
  const __m128i weightA = _mm_set1_epi16(short(wa)), weightB = _mm_set1_epi16(short(wb));
  const __m128i bits = _mm_set1_epi32(int(keep));
  for (; x + 4 <= width; x += 4) {
    const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
    const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), weightA),
                                                     _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), weightB)),
                                       8);
    const __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pa, zero), weightA),
                                                      _mm_mullo_epi16(_mm_unpackhi_epi8(pb, zero), weightB)),
                                        8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(_mm_packus_epi16(low, high), bits));
  }
#endif
  for (; x < width; ++x) out[x] = Mix(a[x], b[x], wa, wb) | keep;
}

#ifdef TESSARINE_STRIPES_AVX2
// As below, 24 pixels (three stripes of eight) at a time; without b (a row
// of one source row, wb 0) half the products.
template <bool kTwo>
__attribute__((target("avx2"))) int StripeRowsAvx2(const uint32_t* a, const uint32_t* b, const StripeWeights& weights,
                                                   uint32_t keep, uint32_t* out, int width) {
  // The lanes of a 256-bit unpack: pixels 0, 1, 4, 5 low, then 2, 3, 6, 7.
  __m256i weightA[3][2], weightB[3][2];
  for (int v = 0; v < 3; ++v) {
    for (int half = 0; half < 2; ++half) {
      alignas(32) uint16_t wa[16], wb[16];
      for (int n = 0; n < 4; ++n) {
        const int pixel = 8 * v + (n / 2) * 4 + 2 * half + n % 2;
        const int stripe = pixel % kCrtStripes;
        for (int k = 0; k < 4; ++k) {
          wa[4 * n + k] = weights[stripe][k];
          wb[4 * n + k] = weights[stripe][4 + k];
        }
      }
      weightA[v][half] = _mm256_load_si256(reinterpret_cast<const __m256i*>(wa));
      weightB[v][half] = _mm256_load_si256(reinterpret_cast<const __m256i*>(wb));
    }
  }
  const __m256i zero = _mm256_setzero_si256();
  const __m256i bits = _mm256_set1_epi32(int(keep));
  int x = 0;
  for (; x + 24 <= width; x += 24) {
    for (int v = 0; v < 3; ++v) {
      const __m256i pa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x + 8 * v));
      __m256i low = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, pa), weightA[v][0]);
      __m256i high = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, pa), weightA[v][1]);
      if constexpr (kTwo) {
        const __m256i pb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x + 8 * v));
        low = _mm256_adds_epu16(low, _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, pb), weightB[v][0]));
        high = _mm256_adds_epu16(high, _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, pb), weightB[v][1]));
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 8 * v),
                          _mm256_or_si256(_mm256_packus_epi16(low, high), bits));
    }
  }
  return x;
}

bool ProcessorHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

void StripeRows(const uint32_t* a, const uint32_t* b, const StripeWeights& weights, uint32_t keep, uint32_t* out,
                int width) {
  // One source row when b adds nothing.
  bool two = false;
  for (int p = 0; p < kCrtStripes; ++p)
    for (int k = 4; k < 8; ++k) two = two || weights[p][k] != 0;
  int x = 0;
#ifdef TESSARINE_STRIPES_AVX2
  // Where the processor has it: the same sums eight pixels at a time.
  if (ProcessorHasAvx2())
    x = two ? StripeRowsAvx2<true>(a, b, weights, keep, out, width)
            : StripeRowsAvx2<false>(a, b, weights, keep, out, width);
#endif
#if defined(__SSE2__)
  // Twelve pixels, three stripes of four, at a time: each byte widened to 16
  // bits and shifted up, so that the high half of a product is a * w >> 8.
  __m128i weightA[3][2], weightB[3][2];
  for (int v = 0; v < 3; ++v) {
    for (int half = 0; half < 2; ++half) {
      alignas(16) uint16_t wa[8], wb[8];
      for (int n = 0; n < 2; ++n) {
        const int stripe = (4 * v + 2 * half + n) % kCrtStripes;
        for (int k = 0; k < 4; ++k) {
          wa[4 * n + k] = weights[stripe][k];
          wb[4 * n + k] = weights[stripe][4 + k];
        }
      }
      weightA[v][half] = _mm_load_si128(reinterpret_cast<const __m128i*>(wa));
      weightB[v][half] = _mm_load_si128(reinterpret_cast<const __m128i*>(wb));
    }
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i bits = _mm_set1_epi32(int(keep));
  // Continues where the wider loop stopped, a multiple of 24 (so of 12).
  for (; x + 12 <= width; x += 12) {
    for (int v = 0; v < 3; ++v) {
      const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x + 4 * v));
      const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x + 4 * v));
      const __m128i low = _mm_adds_epu16(_mm_mulhi_epu16(_mm_unpacklo_epi8(zero, pa), weightA[v][0]),
                                         _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, pb), weightB[v][0]));
      const __m128i high = _mm_adds_epu16(_mm_mulhi_epu16(_mm_unpackhi_epi8(zero, pa), weightA[v][1]),
                                          _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, pb), weightB[v][1]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4 * v), _mm_or_si128(_mm_packus_epi16(low, high), bits));
    }
  }
#endif
  for (; x < width; ++x) {
    const uint16_t* w = weights[x % kCrtStripes];
    uint32_t pixel = 0;
    for (int k = 0; k < 4; ++k)
      pixel |= uint32_t(StripeByte(uint8_t(a[x] >> (8 * k)), uint8_t(b[x] >> (8 * k)), w[k], w[4 + k])) << (8 * k);
    out[x] = pixel | keep;
  }
}

}  // namespace scale_detail

void Scaler::Prepare(int sourceWidth, int sourceHeight, int width, int height) {
  Layout& l = layout_;
  if (l.sourceWidth == sourceWidth && l.sourceHeight == sourceHeight && l.width == width && l.height == height) return;
  l.sourceWidth = sourceWidth;
  l.sourceHeight = sourceHeight;
  l.width = width;
  l.height = height;
  l.rect = PlacePicture(settings_.mode, sourceWidth, sourceHeight, width, height);
  // Integer mode without room for one whole multiple shrinks by nearest pixel.
  const ScaleMode taps = settings_.mode == ScaleMode::Integer ? ScaleMode::Nearest : settings_.mode;
  l.columns = AxisTaps(taps, sourceWidth, l.rect.width);
  l.rows = AxisTaps(taps, sourceHeight, l.rect.height);
  l.crt = settings_.crt && CrtDrawn(sourceWidth, sourceHeight, l.rect.width, l.rect.height);
  l.units = scale_detail::Units(l.columns);
  l.rowGain = l.crt ? ScanlineGains(l.rect.height) : std::vector<uint16_t>(size_t(std::max(l.rect.height, 0)), 256);
}

bool Scaler::SameAsLast(const Picture& picture, const void* area, int pitch, int width, int height) {
  if (!haveLast_ || picture.mode != last_.mode || area != lastArea_ || pitch != lastPitch_ || width != lastWidth_ ||
      height != lastHeight_)
    return false;
  const PictureSize size = NativeSize(picture);
  changed_.assign(size_t(size.height), 0);
  if (picture.mode == kModeGraphics) {
    const bool colours = picture.colours != last_.colours;
    for (int y = 0; y < size.height; ++y) {
      const size_t at = size_t(y) * size.width;
      changed_[y] = colours || std::memcmp(&picture.pixels[at], &last_.pixels[at], size_t(size.width)) != 0;
    }
  } else {
    for (int row = 0; row < kTextRows; ++row) {
      const bool differs = std::memcmp(picture.cells[row], last_.cells[row], sizeof picture.cells[row]) != 0;
      for (int y = row * kCellHeight; y < (row + 1) * kCellHeight; ++y) changed_[y] = differs;
    }
  }
  return true;
}

void Scaler::Remember(const Picture& picture, const void* area, int pitch, int width, int height) {
  last_.mode = picture.mode;
  if (picture.mode == kModeGraphics) {
    last_.pixels = picture.pixels;
    last_.colours = picture.colours;
  } else {
    std::memcpy(last_.cells, picture.cells, sizeof last_.cells);
  }
  haveLast_ = true;
  lastArea_ = area;
  lastPitch_ = pitch;
  lastWidth_ = width;
  lastHeight_ = height;
}

const Rgb8* Scaler::TextPixels(const Picture& picture) {
  static_assert(sizeof(Rgb8) == 3);
  if (textRgb_.empty() || picture.serial != textSerial_) {
    textRgb_.resize(size_t(kTextPixelWidth) * kTextPixelHeight);
    RenderTextScreen(picture.cells, reinterpret_cast<uint8_t*>(textRgb_.data()));
    textSerial_ = picture.serial;
  }
  return textRgb_.data();
}

}  // namespace platform
