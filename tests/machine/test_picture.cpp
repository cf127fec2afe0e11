// The picture a retrace hands on: what makes it new, what it ignores, and
// the colour registers as 8-bit RGB.
#include <gtest/gtest.h>

#include <vector>

#include "platform/host/picture/palette.h"
#include "platform/host/picture/scaler.h"
#include "platform/host/picture/text_render.h"
#include "platform/machine/console.h"
#include "platform/machine/machine.h"
#include "platform/machine/picture.h"
#include "platform/machine/show_marker.h"
#include "platform/machine/vga.h"

namespace platform {
namespace {

class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetMachine(); }
  void TearDown() override { ResetMachine(); }
};

// What gives a retrace a new picture to draw, and what does not.
TEST_F(PictureTest, ChangesThatAreSeenAndChangesThatAreNot) {
  struct Case {
    const char* what;
    void (*change)();
    bool seen;
  };
  const Case cases[] = {
      {"nothing", [] {}, false},
      {"the last shown byte", [] { VideoWindow()[kVisibleBytes - 1] ^= 1; }, true},
      {"a hidden byte", [] { VideoWindow()[kVisibleBytes] ^= 1; }, false},
      {"a colour register", [] { MutableVga().dac[255].blue ^= 1; }, true},
      {"a text cell, in graphics mode", [] { MutableText().cells[0][0].character ^= 1; }, false},
      {"the effect mark", [] { MarkEffect("cube", 7); }, false},
      {"the part mark", [] { MarkShowPart(3); }, false},
      {"the mode", [] { BiosSetVideoMode(kModeText); }, true},
  };
  for (const Case& c : cases) {
    ResetMachine();
    BiosSetVideoMode(kModeGraphics);
    Picture picture;
    TakePicture(picture);
    EXPECT_NE(picture.serial, 0) << "the first picture";
    const Picture before = picture;
    c.change();
    TakePicture(picture);
    EXPECT_EQ(picture.serial != before.serial, c.seen) << c.what;
    EXPECT_EQ(picture == before, !c.seen) << c.what;
    const int64_t serial = picture.serial;
    TakePicture(picture);
    EXPECT_EQ(picture.serial, serial) << c.what << ", twice";
  }
  ResetMachine();
  Picture picture;
  TakePicture(picture);
  int64_t serial = picture.serial;
  MutableText().cells[24][79].attribute ^= 0x10;
  TakePicture(picture);
  EXPECT_NE(picture.serial, serial) << "a text attribute";
  serial = picture.serial;
  VideoWindow()[0] ^= 1;
  MutableVga().dac[3].red ^= 1;
  TakePicture(picture);
  EXPECT_EQ(picture.serial, serial) << "the graphics window and registers, in text mode";
}

// Two pictures never share a serial unless they show the same image.
TEST_F(PictureTest, SeparatePicturesOfDifferentImagesHaveDifferentSerials) {
  BiosSetVideoMode(kModeGraphics);
  Picture first, second;
  TakePicture(first);
  VideoWindow()[0] = 9;
  TakePicture(second);
  EXPECT_NE(first.serial, second.serial);
  EXPECT_FALSE(first == second);
}

// The effect mark labels graphics only: the end screen after the fade has none.
TEST_F(PictureTest, EffectMarkIsTakenInGraphicsModeOnly) {
  BiosSetVideoMode(kModeGraphics);
  MarkEffect("fade", 64);
  const Picture& graphics = TakePicture();
  ASSERT_NE(graphics.effect, nullptr);
  EXPECT_STREQ(graphics.effect, "fade");
  EXPECT_EQ(graphics.effectFrame, 64);
  BiosSetVideoMode(kModeText);
  EXPECT_STREQ(MarkedEffect(), "fade") << "a mode set leaves the mark alone";
  const Picture& text = TakePicture();
  EXPECT_EQ(text.mode, kModeText);
  EXPECT_EQ(text.effect, nullptr);
  EXPECT_EQ(text.effectFrame, 0);
}

// The part mark labels every picture, in both modes, until the show marks
// the next; a reset machine shows the first part.
TEST_F(PictureTest, PartMarkIsTakenInBothModes) {
  EXPECT_EQ(TakePicture().part, 0);
  MarkShowPart(10);
  BiosSetVideoMode(kModeGraphics);
  EXPECT_EQ(TakePicture().part, 10);
  MarkShowPart(11);
  BiosSetVideoMode(kModeText);
  EXPECT_EQ(TakePicture().part, 11);
  ResetMachine();
  EXPECT_EQ(TakePicture().part, 0);
}

TEST(Palette, SixBitComponentsWidenWithTheirTopBitsRepeatedBelow) {
  std::array<Rgb6, 256> registers{};
  registers[1] = {63, 0, 21};
  registers[2] = {42, 32, 1};
  const Palette8 palette = WidenPalette(registers);
  EXPECT_EQ(palette[0], (Rgb8{0, 0, 0}));
  EXPECT_EQ(palette[1], (Rgb8{255, 0, 85}));
  // 32 = 100000b: 10000000b | 10b; 1: 00000100b.
  EXPECT_EQ(palette[2], (Rgb8{170, 130, 4}));
}

// The video's frames: RGB triples at 960x720, each pixel the register of the
// picture pixel under its centre, as the window samples it.
TEST_F(PictureTest, DrawnGraphicsTakeThePixelUnderEachCentreInItsWidenedColour) {
  BiosSetVideoMode(kModeGraphics);
  for (uint32_t i = 0; i < kVisibleBytes; ++i) VideoWindow()[i] = uint8_t(i % 320 + i / 320 * 7);
  for (int i = 0; i < 256; ++i) MutableVga().dac[i] = {uint8_t(i & 63), uint8_t(i >> 2), uint8_t(63 - (i & 63))};
  const Picture& picture = TakePicture();
  constexpr int kWidth = 960, kHeight = 720;
  std::vector<Rgb8> area(kWidth * kHeight);
  Scaler drawer({ScaleMode::Nearest, false});
  drawer.Draw(
      picture, [](Rgb8 c) { return c; }, area.data(), kWidth * 3, kWidth, kHeight);
  int wrong = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int sx = (2 * x + 1) * 320 / (2 * kWidth), sy = (2 * y + 1) * 200 / (2 * kHeight);
      const Rgb6 c = Vga().dac[VideoWindow()[sy * 320 + sx]];
      const auto widen = [](uint8_t v) { return uint8_t(v << 2 | v >> 4); };  // as the capture's PNGs store it
      wrong += !(area[size_t(y) * kWidth + x] == Rgb8{widen(c.red), widen(c.green), widen(c.blue)});
    }
  }
  EXPECT_EQ(wrong, 0);
}

// The page's text picture: the rendered screen itself at its own size.
TEST_F(PictureTest, DrawnTextAtItsOwnSizeIsTheRenderedScreen) {
  ConsoleSetAttribute(0x1E);
  ConsoleWriteLine("\xC4\xC4 tessarine \xDB");
  const Picture& picture = TakePicture();
  std::vector<Rgb8> rendered(kTextPixelWidth * kTextPixelHeight), drawn(rendered.size());
  RenderTextScreen(Text().cells, reinterpret_cast<uint8_t*>(rendered.data()));
  Scaler drawer({ScaleMode::Nearest, false});  // as the page has it
  drawer.Draw(
      picture, [](Rgb8 c) { return c; }, drawn.data(), kTextPixelWidth * 3, kTextPixelWidth, kTextPixelHeight);
  EXPECT_TRUE(drawn == rendered);
}

}  // namespace
}  // namespace platform
