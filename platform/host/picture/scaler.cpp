#include "platform/host/picture/scaler.h"

#include <algorithm>
#include <cmath>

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
    if (rest == 0 || first == second || weight == 0)
      taps[i] = {first, first, 0};
    else if (weight >= 256)
      taps[i] = {second, second, 0};
    else
      taps[i] = {first, second, weight};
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

Rgb8 CrtStripe(Rgb8 colour, int phase) {
  auto channel = [](uint8_t value, bool own) {
    const double v = value * kCrtBrightening * (own ? 1.0 : kStripeOthers);
    return uint8_t(std::min(255L, std::lround(v)));
  };
  return {channel(colour.red, phase == 0), channel(colour.green, phase == 1), channel(colour.blue, phase == 2)};
}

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
  l.rowGain = l.crt ? ScanlineGains(l.rect.height) : std::vector<uint16_t>(size_t(std::max(l.rect.height, 0)), 256);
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
