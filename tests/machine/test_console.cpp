// The text console: writing at the cursor, wrapping, scrolling, and the text
// that leaves the machine as UTF-8.
#include <gtest/gtest.h>

#include <set>

#include "display/display.h"
#include "platform/machine/console.h"
#include "platform/host/picture/cp437.h"
#include "platform/machine/machine.h"

namespace {

using platform::Text;

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ResetMachine(); }
  static std::string Row(int row) { return platform::TextRowUtf8(Text().cells, row); }
};

TEST_F(ConsoleTest, LineFromColumnFortyWrapsToTheNextRow) {
  SetTextCursor(40, 12);
  platform::ConsoleWriteLine(std::string(51, 'a'));
  platform::ConsoleWriteLine("next");
  EXPECT_EQ(Row(12), std::string(40, ' ') + std::string(40, 'a'));
  EXPECT_EQ(Row(13), std::string(11, 'a'));
  EXPECT_EQ(Row(14), "next");
}

TEST_F(ConsoleTest, LineThatFitsEndsOnItsOwnRow) {
  SetTextCursor(40, 12);
  platform::ConsoleWriteLine(std::string(39, 'b'));
  platform::ConsoleWriteLine("next");
  EXPECT_EQ(Row(13), "next");
}

TEST_F(ConsoleTest, WritingPastTheBottomScrollsUp) {
  for (int i = 0; i < 26; ++i) platform::ConsoleWriteLine("line " + std::to_string(i));
  EXPECT_EQ(Row(0), "line 2");
  EXPECT_EQ(Row(23), "line 25");
  EXPECT_EQ(Row(24), "");
  EXPECT_EQ(Text().cursorRow, 24);
}

TEST_F(ConsoleTest, ClearUsesTheCurrentAttributeAndHomesTheCursor) {
  platform::ConsoleSetAttribute(0x4F);
  platform::ConsoleWrite("xyz");
  platform::ConsoleClear();
  EXPECT_EQ(Text().cursorRow, 0);
  EXPECT_EQ(Text().cursorColumn, 0);
  EXPECT_EQ(Text().cells[24][79], (platform::TextCell{' ', 0x4F}));
  platform::ConsoleWrite("A");
  EXPECT_EQ(Text().cells[0][0], (platform::TextCell{'A', 0x4F}));
}

TEST_F(ConsoleTest, ScreenTextDropsTrailingBlankRowsAndMapsTheCharacterSet) {
  platform::ConsoleWriteLine("\xB2\xB2 ok \xC4");
  platform::ConsoleWriteLine("");
  platform::ConsoleWriteLine("end  ");
  EXPECT_EQ(platform::TextScreenUtf8(Text().cells, true), "\u2593\u2593 ok \u2500\n\nend\n");
  EXPECT_EQ(platform::TextScreenUtf8(Text().cells, false).size(),
            platform::TextScreenUtf8(Text().cells, true).size() + 22);
}

TEST(Cp437Test, EveryCharacterHasItsGlyphsCodePoint) {
  const std::pair<uint8_t, char32_t> cases[] = {{0x01, 0x263A}, {0x41, 'A'},    {0x7F, 0x2302}, {0x80, 0x00C7},
                                                {0xB0, 0x2591}, {0xB2, 0x2593}, {0xC4, 0x2500}, {0xDB, 0x2588},
                                                {0xE0, 0x03B1}, {0xFE, 0x25A0}, {0xFF, 0x00A0}};
  for (auto [c, u] : cases) EXPECT_EQ(platform::Cp437ToUnicode(c), u) << int(c);
  std::set<char32_t> distinct;
  for (int c = 1; c < 256; ++c) distinct.insert(platform::Cp437ToUnicode(static_cast<uint8_t>(c)));
  EXPECT_EQ(distinct.size(), 255u);
}

}  // namespace
