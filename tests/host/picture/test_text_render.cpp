#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/picture/text_render.h"
#include "platform/machine/console.h"

namespace platform {
namespace {

class TextRenderTest : public ::testing::Test {
 protected:
  TextRenderTest() : rgb(kTextPixelWidth * kTextPixelHeight * 3) {
    for (auto& row : screen.cells)
      for (TextCell& cell : row) cell = {' ', 0x00};
  }

  void Render() { RenderTextScreen(screen.cells, rgb.data()); }

  Rgb8 Pixel(int x, int y) const {
    const uint8_t* p = &rgb[(y * kTextPixelWidth + x) * 3];
    return {p[0], p[1], p[2]};
  }

  // One glyph row of cell (column, row) as '#' for foreground and '.' for
  // background, all nine columns.
  std::string CellLine(int column, int row, int line, Rgb8 foreground) const {
    std::string s;
    for (int x = 0; x < kCellWidth; ++x)
      s += Pixel(column * kCellWidth + x, row * kCellHeight + line) == foreground ? '#' : '.';
    return s;
  }

  TextScreen screen{};
  std::vector<uint8_t> rgb;
};

constexpr Rgb8 kWhite{255, 255, 255};

TEST(TextColours, AreTheVgaTextColoursWidenedFromSixBits) {
  EXPECT_EQ(kTextColours[0], (Rgb8{0, 0, 0}));
  EXPECT_EQ(kTextColours[1], (Rgb8{0, 0, 170}));
  EXPECT_EQ(kTextColours[4], (Rgb8{170, 0, 0}));
  EXPECT_EQ(kTextColours[6], (Rgb8{170, 85, 0}));  // brown, not dark yellow
  EXPECT_EQ(kTextColours[7], (Rgb8{170, 170, 170}));
  EXPECT_EQ(kTextColours[8], (Rgb8{85, 85, 85}));
  EXPECT_EQ(kTextColours[14], (Rgb8{255, 255, 85}));
  EXPECT_EQ(kTextColours[15], kWhite);
}

TEST_F(TextRenderTest, NinthColumnIsBlankOutsideTheLineGraphics) {
  // B2h has its eighth column set in every row, but is no line graphic.
  screen.cells[3][10] = {0xB2, 0x0F};
  screen.cells[3][11] = {'A', 0x0F};
  Render();
  EXPECT_EQ(CellLine(10, 3, 0, kWhite), "##.###.#.");
  EXPECT_EQ(CellLine(10, 3, 1, kWhite), ".###.###.");
  EXPECT_EQ(CellLine(10, 3, 15, kWhite), ".###.###.");
  EXPECT_EQ(CellLine(11, 3, 0, kWhite), ".........");
  EXPECT_EQ(CellLine(11, 3, 2, kWhite), "...#.....");
  EXPECT_EQ(CellLine(11, 3, 7, kWhite), "#######..");
}

TEST_F(TextRenderTest, LineGraphicsRepeatTheEighthColumnSoLinesJoin) {
  screen.cells[5][20] = {0xC4, 0x0F};  // horizontal line
  screen.cells[5][21] = {0xC4, 0x0F};
  screen.cells[5][22] = {0xDA, 0x0F};  // top-left corner: its line runs right
  Render();
  EXPECT_EQ(CellLine(20, 5, 7, kWhite), "#########");
  EXPECT_EQ(CellLine(21, 5, 7, kWhite), "#########");
  EXPECT_EQ(CellLine(20, 5, 6, kWhite), ".........");
  EXPECT_EQ(CellLine(20, 5, 8, kWhite), ".........");
  EXPECT_EQ(CellLine(22, 5, 7, kWhite), "...######");
  EXPECT_EQ(CellLine(22, 5, 12, kWhite), "...##....");
}

TEST_F(TextRenderTest, AttributeGivesForegroundInLowAndBackgroundInHighNibble) {
  struct Case {
    uint8_t attribute;
    Rgb8 foreground, background;
  };
  const Case cases[] = {
      {0x4F, {255, 255, 255}, {170, 0, 0}},
      {0x1E, {255, 255, 85}, {0, 0, 170}},
      {0x60, {0, 0, 0}, {170, 85, 0}},
      {0xC7, {170, 170, 170}, {255, 85, 85}},  // bit 7: bright background
  };
  for (const Case& c : cases) {
    screen.cells[0][0] = {0xDC, c.attribute};  // lower half block
    Render();
    EXPECT_EQ(Pixel(4, 2), c.background) << std::hex << int(c.attribute);
    EXPECT_EQ(Pixel(4, 13), c.foreground) << std::hex << int(c.attribute);
    EXPECT_EQ(Pixel(8, 13), c.foreground) << std::hex << int(c.attribute);
  }
}

TEST_F(TextRenderTest, CellsTileTheScreenInNineBySixteenPixels) {
  struct Place {
    int column, row;
  };
  for (const Place place : {Place{0, 0}, Place{40, 12}, Place{79, 24}}) {
    screen.cells[place.row][place.column] = {0xDB, 0x0E};  // full block, yellow
    Render();
    const Rgb8 yellow = kTextColours[14];
    int inside = 0, outside = 0;
    for (int y = 0; y < kTextPixelHeight; ++y)
      for (int x = 0; x < kTextPixelWidth; ++x) {
        const bool inCell = x / kCellWidth == place.column && y / kCellHeight == place.row;
        if (Pixel(x, y) == yellow) (inCell ? inside : outside)++;
      }
    EXPECT_EQ(inside, kCellWidth * kCellHeight) << place.column << "," << place.row;
    EXPECT_EQ(outside, 0) << place.column << "," << place.row;
    screen.cells[place.row][place.column] = {' ', 0x00};
  }
  EXPECT_EQ(kTextColumns * kCellWidth, kTextPixelWidth);
  EXPECT_EQ(kTextRows * kCellHeight, kTextPixelHeight);
}

}  // namespace
}  // namespace platform
