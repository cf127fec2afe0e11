// The window's arithmetic and keys, apart from any display: its size on the
// desktop, the 4:3 picture in it, and SDL's keys as the BIOS codes.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/picture/scale_mode.h"
#include "platform/host/window/sdl_keys.h"
#include "platform/host/window/window_layout.h"
#include "platform/machine/keyboard.h"

namespace platform {
namespace {

TEST(WindowLayout, WindowIsTheLargestMultipleOf320x240InMostOfTheDesktop) {
  struct Case {
    int usableWidth, usableHeight, scale;
  };
  const Case cases[] = {
      {1920, 1080, 3},                                                                   // height decides: 918 / 240
      {1280, 1024, 3}, {2560, 1440, 5}, {3840, 2160, 7}, {1024, 768, 2}, {800, 600, 2},  // never below 640x480
  };
  for (const Case& c : cases)
    EXPECT_EQ(WindowScale(c.usableWidth, c.usableHeight), c.scale) << c.usableWidth << "x" << c.usableHeight;
}

TEST(WindowLayout, PictureIsFourByThreeCentredWithBars) {
  struct Case {
    int width, height;
    PictureArea area;
  };
  const Case cases[] = {
      {960, 720, {0, 0, 960, 720}},
      {1920, 1080, {240, 0, 1440, 1080}},  // pillarbox
      {1280, 1024, {0, 32, 1280, 960}},    // letterbox
      {1001, 600, {100, 0, 800, 600}},
  };
  for (const Case& c : cases) EXPECT_EQ(FitFourByThree(c.width, c.height), c.area) << c.width << "x" << c.height;
}

// The picture without its bars: the 4:3 area, but integer mode's multiples
// are sought in the whole output.
TEST(WindowLayout, IntegerModeSeeksItsMultiplesInTheWholeWindow) {
  struct Case {
    ScaleMode mode;
    int sourceWidth, sourceHeight, width, height;
    PictureArea shown;
  };
  const Case cases[] = {
      {ScaleMode::Integer, 320, 200, 1000, 700, {20, 50, 960, 600}},  // 3 x 3; the 4:3 area, 933 wide, holds 2 x 2
      {ScaleMode::Integer, 320, 200, 960, 720, {0, 60, 960, 600}},
      {ScaleMode::Integer, 720, 400, 960, 720, {120, 160, 720, 400}},
      {ScaleMode::Integer, 320, 200, 1920, 1080, {320, 40, 1280, 1000}},  // 4 x 5
      {ScaleMode::Sharp, 320, 200, 1000, 700, {33, 0, 933, 700}},
      {ScaleMode::Nearest, 720, 400, 1000, 600, {100, 0, 800, 600}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShownPicture(c.mode, c.sourceWidth, c.sourceHeight, c.width, c.height), c.shown)
        << ScaleModeName(c.mode) << " " << c.sourceWidth << "x" << c.sourceHeight << " in " << c.width << "x"
        << c.height;
}

// A window asked for within the room the desktop leaves: whole multiples of
// 320x240 stay whole multiples, other sizes keep their shape.
TEST(WindowLayout, WindowTooLargeForTheDesktopIsReduced) {
  struct Case {
    int width, height, roomWidth, roomHeight;
    WindowSize fitted;
  };
  const Case cases[] = {
      {1600, 1200, 1918, 1055, {1280, 960}},  // --size 5 on 1920x1080 under a frame of 1, 1, 20, 5
      {960, 720, 1918, 1055, {960, 720}},    {1918, 1055, 1918, 1055, {1918, 1055}},
      {2500, 1000, 1918, 1055, {1918, 767}},                                      // wider than the room
      {1000, 2000, 1918, 1055, {527, 1055}},                                      // taller
      {1600, 1200, 600, 400, {320, 240}},    {1600, 1200, 300, 200, {320, 240}},  // never below 320x240
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitWindow(c.width, c.height, c.roomWidth, c.roomHeight), c.fitted)
        << c.width << "x" << c.height << " in " << c.roomWidth << "x" << c.roomHeight;
}

// SDL scancodes are USB HID usage numbers.
constexpr int kHidA = 0x04, kHidC = 0x06, kHidEnter = 0x28, kHidEsc = 0x29, kHidBackspace = 0x2A, kHidTab = 0x2B,
              kHidF1 = 0x3A, kHidF10 = 0x43, kHidF11 = 0x44, kHidF12 = 0x45, kHidInsert = 0x49, kHidHome = 0x4A,
              kHidPageUp = 0x4B, kHidDelete = 0x4C, kHidEnd = 0x4D, kHidPageDown = 0x4E, kHidRight = 0x4F,
              kHidLeft = 0x50, kHidDown = 0x51, kHidUp = 0x52, kHidKeypadEnter = 0x58;

TEST(WindowKeys, KeysWithoutTextGiveTheirBiosCodes) {
  struct Case {
    int scancode;
    bool ctrl;
    std::optional<KeyCode> code;
  };
  const Case cases[] = {
      {kHidEnter, false, 0x1C0D},    {kHidKeypadEnter, false, 0x1C0D},
      {kHidEsc, false, 0x011B},      {kHidBackspace, false, 0x0E08},
      {kHidTab, false, 0x0F09},      {kHidUp, false, 0x4800},
      {kHidDown, false, 0x5000},     {kHidLeft, false, 0x4B00},
      {kHidRight, false, 0x4D00},    {kHidF1, false, 0x3B00},
      {kHidF10, false, 0x4400},      {kHidF11, false, 0x8500},
      {kHidF12, false, 0x8600},      {kHidHome, false, 0x4700},
      {kHidEnd, false, 0x4F00},      {kHidPageUp, false, 0x4900},
      {kHidPageDown, false, 0x5100}, {kHidInsert, false, 0x5200},
      {kHidDelete, false, 0x5300},   {kHidA, true, 0x1E01},
      {kHidC + 1, true, 0x2004},     {kHidA, false, std::nullopt},  // typed: arrives as text
  };
  for (const Case& c : cases) EXPECT_EQ(BiosKeyForScancode(c.scancode, c.ctrl), c.code) << std::hex << c.scancode;
  // Ctrl with every letter: the letter key's scan code, and 01h..1Ah.
  for (int letter = 0; letter < 26; ++letter) {
    const char name = char('a' + letter);
    const KeyCode plain = KeyFromName(std::string_view(&name, 1)).value();
    EXPECT_EQ(BiosKeyForScancode(kHidA + letter, true), KeyCode((plain & 0xFF00) | (letter + 1))) << name;
  }
}

TEST(WindowKeys, TypedCharactersCarryTheirKeysScanCode) {
  struct Case {
    const char* text;
    std::optional<KeyCode> code;
  };
  const Case cases[] = {{"a", 0x1E61},
                        {"A", 0x1E41},
                        {"1", 0x0231},
                        {"!", 0x0221},
                        {" ", 0x3920},
                        {"/", 0x352F},
                        {"\xC3\xA9", std::nullopt},
                        {"ab", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(BiosKeyForText(c.text), c.code) << c.text;
}

}  // namespace
}  // namespace platform
