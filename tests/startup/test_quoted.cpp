// What a message shows of a value it read: nothing that acts on a terminal,
// nothing cut inside a character, and only the ends of a long value.
#include "platform/host/quoted.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

using namespace std::string_literals;

TEST(Quoted, EachCharacterThatWouldActIsAnEscape) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"", R"("")"},
      {"integer", R"("integer")"},
      // The terminal's own: an escape sequence, a bell, a backspace, DEL.
      {"\x1b[31mred\x1b[0m", R"("\x1b[31mred\x1b[0m")"},
      {"\x1b]0;title\x07", R"("\x1b]0;title\x07")"},
      {"ab\bc\x7f", R"("ab\x08c\x7f")"},
      // A NUL, which would end the line where C sees the message.
      {"int\0eger"s, R"("int\0eger")"},
      {"\t\n\r", R"("\t\n\r")"},
      // UTF-8 stays as it is; its C1 controls, the marks that turn or hide
      // text, and the byte order mark are escapes.
      {"caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x8e\xb5", "\"caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x8e\xb5\""},
      {"\xc2\x9b"
       "31m",
       R"("\u009b31m")"},
      {"\xe2\x80\xae"
       "fdp.exe",
       R"("\u202efdp.exe")"},
      {"a\xe2\x80\x8b"
       "b",
       R"("a\u200bb")"},
      {"\xef\xbb\xbf"
       "device",
       R"("\ufeffdevice")"},
      // Bytes that are no UTF-8: a lone continuation, a cut sequence, too
      // long a form, a surrogate's half, past Unicode.
      {"\x80", R"("\x80")"},
      {"\xc3", R"("\xc3")"},
      {"\xe2\x86", R"("\xe2\x86")"},
      {"\xc0\xaf", R"("\xc0\xaf")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
      {"\xff\xfe", R"("\xff\xfe")"},
      // Quotes and backslashes are the reader's: a Windows path stays one.
      {R"(C:\Users\ann "x")", R"("C:\Users\ann "x"")"},
  };
  for (const auto& c : cases) EXPECT_EQ(Quoted(c.text), c.shown) << testing::PrintToString(c.text);
}

TEST(Quoted, ALongValueShowsItsEnds) {
  const std::string sixty(kShownValueCharacters, 'a');
  EXPECT_EQ(Quoted(sixty), "\"" + sixty + "\"");
  // One more: the first 40 and the last 20 around "...".
  const std::string longer = std::string(40, 'h') + "xy" + std::string(19, 't');
  EXPECT_EQ(Quoted(longer), std::string(1, '"') + std::string(40, 'h') + "...y" + std::string(19, 't') + "\"");
  // 10 MiB: no longer than a line.
  const std::string huge = "start" + std::string(10 << 20, 'm') + "end";
  EXPECT_EQ(Quoted(huge), "\"start" + std::string(35, 'm') + "..." + std::string(17, 'm') + "end\"");
  // Characters, not bytes: no character is cut, an escape counts as one.
  const std::string wide = std::string(30, '\x1b') + std::string(40, '\xc3') + "\xe2\x86\x92";
  std::string expected = "\"";
  for (int i = 0; i < 30; ++i) expected += "\\x1b";
  for (int i = 0; i < 10; ++i) expected += "\\xc3";
  expected += "...";
  for (int i = 0; i < 19; ++i) expected += "\\xc3";
  expected += "\xe2\x86\x92\"";
  EXPECT_EQ(Quoted(wide), expected);
  std::string arrows;
  for (int i = 0; i < 70; ++i) arrows += "\xe2\x86\x92";
  std::string shownArrows;
  for (int i = 0; i < 40; ++i) shownArrows += "\xe2\x86\x92";
  shownArrows += "...";
  for (int i = 0; i < 20; ++i) shownArrows += "\xe2\x86\x92";
  EXPECT_EQ(Quoted(arrows), "\"" + shownArrows + "\"");
}

TEST(Quoted, APathIsShownWholeUpToItsOwnLimitAndBare) {
  const std::string path = "/home/ann/.config/tessarine/" + std::string(100, 'd') + "/tessarine.conf";
  ASSERT_LE(path.size(), kShownPathCharacters);
  EXPECT_EQ(ShownPath(path), path);
  EXPECT_EQ(ShownPath("/tmp/\x1b[2J/x"), R"(/tmp/\x1b[2J/x)");
  const std::string deep = "/" + std::string(300, 'p') + "/file.conf";
  const std::string shown = ShownPath(deep);
  EXPECT_EQ(shown, "/" + std::string(kShownPathCharacters - kShownPathCharacters / 3 - 1, 'p') + "..." +
                       std::string(kShownPathCharacters / 3 - 10, 'p') + "/file.conf");
}

}  // namespace
}  // namespace platform
