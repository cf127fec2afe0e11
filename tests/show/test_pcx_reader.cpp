// The picture reader: each kind of file, whole, cut short or odd, read as
// the show reads sh.pcx; the noise it draws; the shipped picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pcx_reader_fixture.h"

namespace pcx_reader_test {
namespace {

TEST_P(PcxReadCaseTest, EndsAsExpected) {
  const ReadCase& c = GetParam();
  const fs::path path = dir / "sh.pcx";
  c.make(path);
  if (::testing::Test::IsSkipped()) return;
  std::memset(PicturePalette, kUntouched, sizeof PicturePalette);

  const Outcome outcome = Read(path);

  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(outcome.draws, c.draws);
  // Draw k + 1 at index k mod 65536, later laps over earlier ones, nothing else touched.
  EXPECT_EQ(texture, pcx_test::TextureAfterDraws(c.draws, kUntouched));
  if (c.status == 0) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(-768, std::ios::end);
    Bytes tail(768);
    in.read(reinterpret_cast<char*>(tail.data()), 768);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), PicturePalette));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, PcxReadCaseTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RandomBelowTest, FirstValuesFromZero) {
  randomState = 0;
  std::vector<uint16_t> values;
  for (int i = 0; i < 8; ++i) values.push_back(RandomBelow(63));
  EXPECT_EQ(values, (std::vector<uint16_t>{0, 1, 54, 12, 17, 42, 20, 10}));
}

TEST(RandomBelowTest, StaysBelowItsRange) {
  randomState = 0;
  uint16_t highest = 0;
  for (int i = 0; i < (1 << 20); ++i) highest = std::max(highest, RandomBelow(63));
  EXPECT_EQ(highest, 62);
}

TEST_F(ShippedPictureTest, IsA256ColourPcxWhoseRunsStayInTheirLines) {
  const Bytes file = pcx_test::ReadBytes(asset);
  ASSERT_GT(file.size(), 128u + 769u);
  EXPECT_EQ(file[0], 0x0A);
  EXPECT_EQ(file[1], 5);                     // version
  EXPECT_EQ(file[2], 1);                     // run-length coded
  EXPECT_EQ(file[3], 8);                     // bits per pixel
  EXPECT_EQ(file[8] | file[9] << 8, 255);    // xmax
  EXPECT_EQ(file[10] | file[11] << 8, 255);  // ymax
  EXPECT_EQ(file[65], 1);                    // planes
  EXPECT_EQ(file[66] | file[67] << 8, 256);  // bytes per line

  size_t p = 128;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256;) {
      ASSERT_LT(p + 1, file.size());
      int count = 1;
      if ((file[p] & 0xC0) == 0xC0) count = file[p++] & 0x3F;
      ++p;
      ASSERT_GT(count, 0) << "line " << y;
      ASSERT_LE(x + count, 256) << "a run crosses the end of line " << y;
      x += count;
    }
  }
  EXPECT_EQ(file[p], 0x0C);
  EXPECT_EQ(file.size() - p - 1, 768u);
}

TEST_F(ShippedPictureTest, FillsTheTextureOnce) { ExpectWholeWalk(asset); }

}  // namespace
}  // namespace pcx_reader_test
