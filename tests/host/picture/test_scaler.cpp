// The one scaler of every host, mode by mode: each is checked by the property
// that defines it, on a known picture, in the pixel types the hosts use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/host/picture/scaler.h"
#include "platform/host/picture/text_render.h"
#include "platform/machine/picture.h"
#include "platform/machine/vga_types.h"

namespace platform {
namespace {

uint32_t Pack(Rgb8 c) { return 0xFF000000u | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue; }
uint8_t Red(uint32_t p) { return uint8_t(p >> 16); }
uint8_t Green(uint32_t p) { return uint8_t(p >> 8); }
uint8_t Blue(uint32_t p) { return uint8_t(p); }

// A graphics picture whose bytes and registers are given.
Picture Graphics(uint8_t (*byte)(int x, int y), Rgb6 (*reg)(int index)) {
  Picture picture;
  picture.mode = kModeGraphics;
  picture.serial = 1;
  for (int y = 0; y < kGraphicsHeight; ++y)
    for (int x = 0; x < kGraphicsWidth; ++x) picture.pixels[size_t(y) * kGraphicsWidth + x] = byte(x, y);
  for (int i = 0; i < 256; ++i) picture.colours[i] = reg(i);
  return picture;
}

// Every byte a different colour where the 6-bit registers allow.
Picture Busy() {
  return Graphics([](int x, int y) { return uint8_t(x * 7 + y * 13 + x / 3); },
                  [](int i) {
                    return Rgb6{uint8_t(i & 63), uint8_t((i >> 2) & 63), uint8_t((i * 5) & 63)};
                  });
}

Picture BusyText() {
  Picture picture;
  picture.mode = kModeText;
  picture.serial = 2;
  for (int row = 0; row < kTextRows; ++row)
    for (int column = 0; column < kTextColumns; ++column)
      picture.cells[row][column] = {uint8_t(row * kTextColumns + column), uint8_t(row * 7 + column)};
  return picture;
}

// Each source pixel as its area pixel: the picture's own colours.
std::vector<uint32_t> SourcePixels(const Picture& picture) {
  std::vector<uint32_t> out;
  if (picture.mode == kModeGraphics) {
    const Palette8 palette = WidenPalette(picture.colours);
    for (uint8_t byte : picture.pixels) out.push_back(Pack(palette[byte]));
  } else {
    std::vector<uint8_t> rgb(size_t(kTextPixelWidth) * kTextPixelHeight * 3);
    RenderTextScreen(picture.cells, rgb.data());
    for (size_t i = 0; i < rgb.size(); i += 3) out.push_back(Pack({rgb[i], rgb[i + 1], rgb[i + 2]}));
  }
  return out;
}

std::vector<uint32_t> Draw(const Picture& picture, ScaleSettings settings, int width, int height) {
  std::vector<uint32_t> area(size_t(width) * height);
  Scaler(settings).Draw(picture, Pack, area.data(), width * 4, width, height);
  return area;
}

std::string Named(int sw, int sh, int w, int h) {
  return std::to_string(sw) + "x" + std::to_string(sh) + " on " + std::to_string(w) + "x" + std::to_string(h);
}

// Nearest: every area pixel takes the source pixel under its centre (the
// scaling the hosts had before the other modes), in an area inside a larger
// buffer whose margin must stay untouched.
TEST(Scaler, NearestTakesTheSourcePixelUnderEachCentre) {
  struct Case {
    bool text;
    int width, height;
  };
  const Case cases[] = {
      {false, 960, 720},    // 3 columns, 3 or 4 rows per pixel
      {false, 800, 600},    // 2.5 columns: centres on pixel edges take the right one
      {false, 1443, 1082},  // runs of 4 and 5 up to the last column
      {true, 960, 720},     // text: runs of 1 and 2
      {true, 320, 240},     // the smallest window: columns and rows dropped
  };
  constexpr int kMargin = 5;
  constexpr uint32_t kUntouched = 0xDEADBEEF;
  for (const Case& c : cases) {
    const Picture picture = c.text ? BusyText() : Busy();
    const PictureSize size = NativeSize(picture);
    const std::vector<uint32_t> source = SourcePixels(picture);
    const int stride = c.width + 2 * kMargin;
    std::vector<uint32_t> buffer(size_t(stride) * (c.height + 2 * kMargin), kUntouched);
    Scaler({ScaleMode::Nearest, false})
        .Draw(picture, Pack, &buffer[size_t(kMargin) * stride + kMargin], stride * 4, c.width, c.height);
    int wrong = 0, overwritten = 0;
    for (int y = 0; y < c.height + 2 * kMargin; ++y) {
      for (int x = 0; x < stride; ++x) {
        const uint32_t pixel = buffer[size_t(y) * stride + x];
        const int ax = x - kMargin, ay = y - kMargin;
        if (ax < 0 || ay < 0 || ax >= c.width || ay >= c.height) {
          overwritten += pixel != kUntouched;
          continue;
        }
        const int sx = (2 * ax + 1) * size.width / (2 * c.width);
        const int sy = (2 * ay + 1) * size.height / (2 * c.height);
        wrong += pixel != source[size_t(sy) * size.width + sx];
      }
    }
    const std::string name = Named(size.width, size.height, c.width, c.height);
    EXPECT_EQ(wrong, 0) << name;
    EXPECT_EQ(overwritten, 0) << name;
  }
}

// Integer: every source row and column covers the same number of area
// pixels, the picture is centred and the rest is black.
TEST(Scaler, IntegerGivesEverySourcePixelTheSameSquareOfAreaPixels) {
  struct Case {
    bool text;
    int width, height;
    ScaledRect rect;
  };
  const Case cases[] = {
      {false, 1920, 1440, {160, 120, 1600, 1200}},  // 5 x 6: exactly 4:3
      {false, 1600, 1200, {0, 0, 1600, 1200}},
      // No multiple within 1 % of 4:3 fits: the nearest to it, 4 x 5.
      {false, 1440, 1080, {80, 40, 1280, 1000}},
      {false, 960, 720, {0, 60, 960, 600}},
      // None within 1 % either; of the shape nearest to 4:3 there (16:10), the largest: 3 x 3, not 2 x 2.
      {false, 1000, 700, {20, 50, 960, 600}},
      {true, 1440, 1080, {0, 140, 1440, 800}},
      {true, 2880, 2160, {360, 280, 2160, 1600}},  // 3 x 4, 1.25 % wide
  };
  for (const Case& c : cases) {
    // Neighbouring source pixels always differ: a run is one source pixel.
    Picture picture;
    if (c.text) {
      picture = BusyText();
    } else {
      picture = Graphics([](int x, int y) { return uint8_t(1 + (x % 2) + 2 * (y % 2)); },
                         [](int i) {
                           return Rgb6{uint8_t(i * 10), uint8_t(i * 3), 63};
                         });
    }
    const PictureSize size = NativeSize(picture);
    const std::string name = Named(size.width, size.height, c.width, c.height);
    EXPECT_EQ(PlacePicture(ScaleMode::Integer, size.width, size.height, c.width, c.height), c.rect) << name;
    const std::vector<uint32_t> area = Draw(picture, {ScaleMode::Integer, false}, c.width, c.height);
    const int across = c.rect.width / size.width, down = c.rect.height / size.height;
    const std::vector<uint32_t> source = SourcePixels(picture);
    int wrong = 0, bars = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const uint32_t pixel = area[size_t(y) * c.width + x];
        const int px = x - c.rect.x, py = y - c.rect.y;
        if (px < 0 || py < 0 || px >= c.rect.width || py >= c.rect.height) {
          bars += pixel != Pack({0, 0, 0});
          continue;
        }
        wrong += pixel != source[size_t(py / down) * size.width + px / across];
      }
    }
    EXPECT_EQ(wrong, 0) << name;
    EXPECT_EQ(bars, 0) << name;
  }
}

// Sharp: along each axis an area pixel blends at most two neighbouring
// source pixels, every source pixel's total weight is the scale within one
// area pixel, and a whole multiple blends nothing.
TEST(Scaler, SharpGivesEverySourcePixelTheSameWeightAndBlendsOnlyEdges) {
  struct Case {
    int source, area;
  };
  const Case cases[] = {{320, 1440}, {200, 1080}, {320, 960},  {200, 720}, {720, 1440},
                        {400, 1080}, {320, 1280}, {200, 1000}, {720, 960}, {400, 720}};
  for (const Case& c : cases) {
    const std::vector<ScaleTap> taps = AxisTaps(ScaleMode::Sharp, c.source, c.area);
    ASSERT_EQ(int(taps.size()), c.area);
    std::vector<double> total(size_t(c.source), 0);
    int far = 0;
    for (const ScaleTap& t : taps) {
      far += t.weight != 0 && t.second != t.first + 1;
      total[t.first] += (256 - t.weight) / 256.0;
      total[t.second] += t.weight / 256.0;
    }
    const double scale = double(c.area) / c.source;
    const auto [least, most] = std::minmax_element(total.begin(), total.end());
    const std::string name = std::to_string(c.source) + " on " + std::to_string(c.area);
    EXPECT_EQ(far, 0) << name;
    EXPECT_LE(std::abs(*least - scale), 1.0) << name;
    EXPECT_LE(std::abs(*most - scale), 1.0) << name;
    if (c.area % c.source == 0) {
      for (const ScaleTap& t : taps) ASSERT_EQ(t.weight, 0) << name;
    }
  }

  // The weights are the distances to the two nearest prescaled centres,
  // rounded to the nearest 256th.
  for (const Case& c : {Case{320, 1000}, Case{200, 1030}, Case{720, 1000}, Case{400, 1030}}) {
    const std::vector<ScaleTap> taps = AxisTaps(ScaleMode::Sharp, c.source, c.area);
    const int64_t p = std::max(1, c.area / c.source), prescaled = p * c.source;
    int rounded = 0;
    for (int i = 0; i < c.area; ++i) {
      // The centre less one half, in prescaled pixels: num / den.
      const int64_t num = (2 * int64_t(i) + 1) * prescaled - c.area, den = 2 * int64_t(c.area);
      const int64_t at = num < 0 ? 0 : std::min(num / den, prescaled - 1);
      const double exact = num < 0 || at == prescaled - 1 ? 0 : 256.0 * double(num % den) / double(den);
      const long weight = std::lround(exact);
      rounded += weight != long(exact);
      const auto first = uint16_t(at / p), second = uint16_t((at + 1) / p);
      const ScaleTap expected = weight == 0 || first == second ? ScaleTap{first, first, 0}
                                : weight == 256                ? ScaleTap{second, second, 0}
                                                               : ScaleTap{first, second, uint16_t(weight)};
      EXPECT_EQ(taps[i].first, expected.first) << c.source << " on " << c.area << " at " << i;
      EXPECT_EQ(taps[i].second, expected.second) << c.source << " on " << c.area << " at " << i;
      EXPECT_EQ(taps[i].weight, expected.weight) << c.source << " on " << c.area << " at " << i;
    }
    EXPECT_GT(rounded, 0) << c.source << " on " << c.area << ": a case where rounding is not truncation";
  }

  // Drawn: stripes of pure red, green and blue one source pixel wide show
  // that no area pixel holds three of them.
  const Picture columns =
      Graphics([](int x, int) { return uint8_t(x % 3); },
               [](int i) {
                 return Rgb6{uint8_t(i == 0 ? 63 : 0), uint8_t(i == 1 ? 63 : 0), uint8_t(i == 2 ? 63 : 0)};
               });
  const Picture rows =
      Graphics([](int, int y) { return uint8_t(y % 3); },
               [](int i) {
                 return Rgb6{uint8_t(i == 0 ? 63 : 0), uint8_t(i == 1 ? 63 : 0), uint8_t(i == 2 ? 63 : 0)};
               });
  for (const Picture* picture : {&columns, &rows}) {
    const std::vector<uint32_t> area = Draw(*picture, {ScaleMode::Sharp, false}, 1440, 1080);
    int three = 0, blended = 0;
    for (uint32_t p : area) {
      const int lit = (Red(p) > 0) + (Green(p) > 0) + (Blue(p) > 0);
      three += lit == 3;
      blended += lit == 2;
    }
    EXPECT_EQ(three, 0);
    EXPECT_GT(blended, 0) << "edges blend";
  }
}

// The CRT look: the 400 lines of the monitor in the rows, drawn only where
// the picture is three times its size, and the same pixels in every pixel
// type.
TEST(Scaler, CrtDrawsTheMonitorsLinesFromThreeTimesTheSourceSize) {
  // Three rows per line: the middle one brightest, the pattern repeating.
  const std::vector<uint16_t> gains = ScanlineGains(1200);
  for (int y = 0; y < 1200; ++y) EXPECT_EQ(gains[y], gains[y % 3]) << y;
  EXPECT_GT(gains[1], gains[0]);
  EXPECT_EQ(gains[0], gains[2]);
  EXPECT_LE(gains[1], 256);

  const Picture grey = Graphics([](int, int) { return uint8_t(1); }, [](int) { return Rgb6{32, 32, 32}; });
  const std::vector<uint32_t> sharp = Draw(grey, {ScaleMode::Sharp, false}, 1440, 1080);
  const std::vector<uint32_t> crt = Draw(grey, {ScaleMode::Sharp, true}, 1440, 1080);
  EXPECT_NE(crt, sharp);
  // From exactly three times the source on, in both directions.
  const struct {
    int width, height;
    bool drawn;
  } edges[] = {{960, 600, true}, {959, 600, false}, {960, 599, false}, {961, 601, true}};
  for (const auto& e : edges) {
    EXPECT_EQ(CrtDrawn(320, 200, e.width, e.height), e.drawn) << e.width << "x" << e.height;
    EXPECT_EQ(Draw(grey, {ScaleMode::Sharp, true}, e.width, e.height) !=
                  Draw(grey, {ScaleMode::Sharp, false}, e.width, e.height),
              e.drawn)
        << e.width << "x" << e.height;
  }
  // Below three times the source: sharp as it is; so is the text screen at 1440x1080.
  EXPECT_EQ(Draw(grey, {ScaleMode::Sharp, true}, 800, 600), Draw(grey, {ScaleMode::Sharp, false}, 800, 600));
  EXPECT_EQ(Draw(BusyText(), {ScaleMode::Sharp, true}, 1440, 1080),
            Draw(BusyText(), {ScaleMode::Sharp, false}, 1440, 1080));
  // A flat grey: the rows' light follows the lines, the columns' the stripes.
  double lightest = 0, darkest = 1e9, mean = 0;
  for (int y = 0; y < 1080; ++y) {
    double row = 0;
    for (int x = 0; x < 1440; ++x) {
      const uint32_t p = crt[size_t(y) * 1440 + x];
      row += Red(p) + Green(p) + Blue(p);
    }
    lightest = std::max(lightest, row);
    darkest = std::min(darkest, row);
    mean += row / 1080;
  }
  EXPECT_LT(darkest, 0.8 * lightest);
  const double flat = 1440.0 * 3 * Red(sharp[0]);
  EXPECT_NEAR(mean / flat, 1.0, 0.1) << "about as bright on average";
  const uint32_t a = crt[1440 * 1 + 0], b = crt[1440 * 1 + 1], c = crt[1440 * 1 + 2];
  EXPECT_GT(Red(a), Red(b));
  EXPECT_GT(Green(b), Green(c));
  EXPECT_GT(Blue(c), Blue(a));
  EXPECT_EQ(crt[1440 * 1 + 3], a);

  // The video's RGB triples are the window's pixels (whose rows are worked
  // many pixels at a time, and the last few one by one).
  for (ScaleSettings settings : {ScaleSettings{ScaleMode::Sharp, true}, ScaleSettings{ScaleMode::Sharp, false},
                                 ScaleSettings{ScaleMode::Integer, false}}) {
    for (const int width : {1440, 1443}) {
      const Picture busy = Busy();
      const std::vector<uint32_t> packed = Draw(busy, settings, width, 1082);
      std::vector<Rgb8> triples(size_t(width) * 1082);
      Scaler(settings).Draw(
          busy, [](Rgb8 c) { return c; }, triples.data(), width * 3, width, 1082);
      int differ = 0;
      for (size_t i = 0; i < triples.size(); ++i) differ += Pack(triples[i]) != packed[i];
      EXPECT_EQ(differ, 0) << ScaleModeName(settings.mode) << (settings.crt ? " + CRT " : " ") << width;
    }
  }
}

// Drawing only the changes into the area the last drawing left gives what
// drawing everything gives: rows changed, the palette changed, the mode
// changed; the rows drawn are those the changed source rows reach.
TEST(Scaler, DrawingTheChangesGivesTheWholeDrawing) {
  for (ScaleSettings settings : {ScaleSettings{ScaleMode::Sharp, true}, ScaleSettings{ScaleMode::Integer, false}}) {
    constexpr int kWidth = 1440, kHeight = 1080;
    Scaler scaler(settings);
    std::vector<uint32_t> area(size_t(kWidth) * kHeight);
    const auto changes = [&](const Picture& picture) {
      return scaler.DrawChanges(picture, Pack, area.data(), kWidth * 4, kWidth, kHeight);
    };
    Picture picture = Busy();
    changes(picture);
    EXPECT_EQ(area, Draw(picture, settings, kWidth, kHeight)) << "the first drawing is whole";

    const Scaler::RowSpan none = changes(picture);
    EXPECT_EQ(none.first, none.last) << "nothing changed";

    picture.pixels[100 * kGraphicsWidth + 7] ^= 0x55;  // row 100
    const Scaler::RowSpan one = changes(picture);
    EXPECT_EQ(area, Draw(picture, settings, kWidth, kHeight));
    const ScaledRect rect = PlacePicture(settings.mode, 320, 200, kWidth, kHeight);
    EXPECT_LE(one.first, rect.y + 100 * rect.height / 200);
    EXPECT_GE(one.last, rect.y + 101 * rect.height / 200);
    EXPECT_LT(one.last - one.first, 3 * rect.height / 200) << "only the rows row 100 reaches";

    picture.colours[3].green ^= 7;
    changes(picture);
    EXPECT_EQ(area, Draw(picture, settings, kWidth, kHeight)) << "a colour register";

    Picture text = BusyText();
    changes(text);
    EXPECT_EQ(area, Draw(text, settings, kWidth, kHeight)) << "the mode";
    text.cells[24][79].attribute ^= 0x70;
    ++text.serial;  // a new image, as the machine numbers them
    const Scaler::RowSpan last = changes(text);
    EXPECT_EQ(area, Draw(text, settings, kWidth, kHeight)) << "a cell";
    const ScaledRect textRect = PlacePicture(settings.mode, 720, 400, kWidth, kHeight);
    EXPECT_EQ(last.last, textRect.y + textRect.height) << "the bottom row's cells";
    EXPECT_GT(last.first, textRect.y + textRect.height * 23 / 25);
  }
}

// A single channel (a video's brightness plane) scales as the colours do:
// in every mode, each area value is the channel of the colour drawn there,
// to within the rounding of the two blends (one step).
TEST(Scaler, OneChannelPixelsBlendAsTheirColoursDo) {
  const auto grey = [](Rgb8 c) { return uint8_t((c.red * 2 + c.green * 5 + c.blue) / 8); };
  for (const ScaleMode mode : {ScaleMode::Sharp, ScaleMode::Integer, ScaleMode::Nearest}) {
    for (const Picture& picture : {Busy(), BusyText()}) {
      constexpr int kWidth = 1440, kHeight = 1080;
      std::vector<Rgb8> colours(size_t(kWidth) * kHeight);
      Scaler({mode, false})
          .Draw(
              picture, [](Rgb8 c) { return c; }, colours.data(), kWidth * 3, kWidth, kHeight);
      std::vector<uint8_t> channel(size_t(kWidth) * kHeight);
      Scaler({mode, false}).Draw(picture, grey, channel.data(), kWidth, kWidth, kHeight);
      int worst = 0;
      for (size_t i = 0; i < channel.size(); ++i) worst = std::max(worst, std::abs(channel[i] - grey(colours[i])));
      EXPECT_LE(worst, 1) << ScaleModeName(mode) << (picture.mode == kModeText ? " text" : " graphics");
    }
  }
}

TEST(Scaler, ModesByName) {
  for (ScaleMode mode : {ScaleMode::Sharp, ScaleMode::Integer, ScaleMode::Nearest})
    EXPECT_EQ(ScaleModeNamed(ScaleModeName(mode)), mode);
  EXPECT_EQ(ScaleModeNamed("bilinear"), std::nullopt);
  EXPECT_EQ(ScaleModeNamed(""), std::nullopt);
}

}  // namespace
}  // namespace platform
