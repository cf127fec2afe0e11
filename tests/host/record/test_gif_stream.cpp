// A GIF joined from pieces, each a whole stream of its own, made one stream:
// the first header and loop note, every picture with the colours of its own
// piece, one trailer.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/record/gif_stream.h"

namespace platform {
namespace {

using namespace std::string_literals;

// A 1×1 GIF89a of a two-colour table: its header and screen, its table, and
// what follows the table (a loop note when asked, one picture of index 0, the trailer).
std::string Screen() { return "GIF89a\x01\x00\x01\x00\x80\x00\x00"s; }
std::string Loop() { return "\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"s; }
std::string Delay() { return "\x21\xF9\x04\x00\x05\x00\x00\x00"s; }
// The picture's descriptor with `flags`, then its LZW data.
std::string Picture(char flags) { return "\x2C\x00\x00\x00\x00\x01\x00\x01\x00"s + flags; }
std::string Pixels() { return "\x02\x02\x44\x01\x00"s; }
std::string Stream(const std::string& table, bool loop) {
  return Screen() + table + (loop ? Loop() : "") + Delay() + Picture('\x00') + Pixels() + ";";
}

const std::string kBlackWhite = "\x00\x00\x00\xFF\xFF\xFF"s;
const std::string kRedGreen = "\xFF\x00\x00\x00\xFF\x00"s;

TEST(GifStream, LaterPiecesKeepTheirTablesAsTheirPicturesOwn) {
  const std::string joined = Stream(kBlackWhite, true) + Stream(kRedGreen, false) + Stream(kBlackWhite, false);
  std::string one, error;
  ASSERT_TRUE(OneGifStream(joined, one, error)) << error;
  // The second piece's picture has its table (flag 0x80, two colours: size 0).
  const std::string expected = Screen() + kBlackWhite + Loop() + Delay() + Picture('\x00') + Pixels() + Delay() +
                               Picture('\x80') + kRedGreen + Pixels() + Delay() + Picture('\x00') + Pixels() + ";";
  EXPECT_EQ(one, expected);
}

TEST(GifStream, OneStreamStaysAsItIs) {
  const std::string alone = Stream(kRedGreen, true);
  std::string one, error;
  ASSERT_TRUE(OneGifStream(alone, one, error)) << error;
  EXPECT_EQ(one, alone);
}

TEST(GifStream, ALoopNoteOfALaterPieceAndATableOfItsOwnAreKept) {
  // A later piece's picture with its own table keeps it; its loop note goes.
  const std::string own = Screen() + kRedGreen + Loop() + Delay() + Picture('\x80') + kBlackWhite + Pixels() + ";";
  std::string one, error;
  ASSERT_TRUE(OneGifStream(Stream(kBlackWhite, true) + own, one, error)) << error;
  EXPECT_EQ(one, Screen() + kBlackWhite + Loop() + Delay() + Picture('\x00') + Pixels() + Delay() + Picture('\x80') +
                     kBlackWhite + Pixels() + ";");
}

TEST(GifStream, WhatIsNoGifOfStreamsIsRefused) {
  const std::string whole = Stream(kBlackWhite, true);
  std::string other = Stream(kRedGreen, false);
  other[6] = '\x02';  // two pixels wide
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"no header", whole.substr(13)},
      {"cut in a picture", whole.substr(0, whole.size() - 4)},
      {"cut in a table", whole.substr(0, 15)},
      {"an unknown block", whole.substr(0, whole.size() - 1) + "\x01;"},
      {"a stream of another size", whole + other},
  };
  for (const auto& c : cases) {
    std::string one, error;
    EXPECT_FALSE(OneGifStream(c.bytes, one, error)) << c.what;
    EXPECT_NE(error.find("the joined GIF"), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace
}  // namespace platform
