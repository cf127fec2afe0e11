// The picture a retrace hands on: what makes it new, what it ignores, and
// the colour registers as 8-bit RGB.
#include <gtest/gtest.h>

#include "platform/host/picture/palette.h"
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

}  // namespace
}  // namespace platform
