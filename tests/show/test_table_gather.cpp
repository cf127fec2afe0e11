// The prepared table gather against the same lookups made one byte at a time,
// for tables that give its blocks one window, windows that just touch,
// windows across the wrap at 65536, up to the most windows a block may have,
// and too many.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/table_gather.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Addresses = std::vector<uint16_t>;

constexpr size_t kPicture = 64000;

Bytes Source() {
  Bytes source(65536);
  uint32_t state = 12345;
  for (uint8_t& byte : source) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(state >> 16);
  }
  return source;
}

// A table from each byte's place in its 8x4 block (0..31, row by row).
Addresses ByPlaceInBlock(uint16_t (*address)(int place, int block)) {
  Addresses table(kPicture);
  for (size_t p = 0; p < kPicture; ++p) {
    const int x = static_cast<int>(p % 320), y = static_cast<int>(p / 320);
    table[p] = address(y % 4 * 8 + x % 8, y / 4 * 40 + x / 8);
  }
  return table;
}

struct GatherCase {
  const char* name;
  Addresses table;
};

void PrintTo(const GatherCase& c, std::ostream* os) { *os << c.name; }

const GatherCase kCases[] = {
    {"OneWindowPerBlock", ByPlaceInBlock([](int place, int block) { return uint16_t(block * 16 + place % 16); })},
    {"WindowsEdgeToEdge",
     ByPlaceInBlock([](int place, int block) { return uint16_t(place % 4 * 16 + place / 4 + block); })},
    {"WindowsAcrossTheWrap", ByPlaceInBlock([](int place, int) { return uint16_t(65530 + place % 12); })},
    {"NineWindows", ByPlaceInBlock([](int place, int block) { return uint16_t(place % 9 * 1000 + block); })},
    {"SixteenWindows",
     ByPlaceInBlock([](int place, int block) { return uint16_t(place / 2 * 999 + place % 2 + block); })},
    {"TooManyWindows", ByPlaceInBlock([](int place, int block) { return uint16_t(place * 2000 + block); })},
};

class TableGatherTest : public ::testing::TestWithParam<GatherCase> {};

TEST_P(TableGatherTest, DrawsWhatTheLookupsGiveAndNothingElse) {
  const Addresses& table = GetParam().table;
  const Bytes source = Source();
  effects::TableGather gather;
  if (!gather.Prepare(table.data(), source.data())) GTEST_SKIP() << "the processor has no AVX2";

  for (const uint16_t offset : {0, 1, 15, 257 * 98, 65280, 65535}) {
    Bytes expected(65536, 0xA5);
    for (size_t p = 0; p < kPicture; ++p) expected[p] = source[static_cast<uint16_t>(table[p] + offset)];
    Bytes picture(65536, 0xA5);
    gather.Draw(offset, picture.data());
    EXPECT_EQ(picture, expected) << "offset " << offset;
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, TableGatherTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TableGather, DrawsTheSourceAsItWasWhenPrepared) {
  const Addresses table = kCases[0].table;
  Bytes source = Source();
  effects::TableGather gather;
  if (!gather.Prepare(table.data(), source.data())) GTEST_SKIP() << "the processor has no AVX2";
  Bytes before(65536);
  gather.Draw(7, before.data());
  source.assign(source.size(), 0);
  Bytes after(65536);
  gather.Draw(7, after.data());
  EXPECT_EQ(after, before);

  gather.Release();
  EXPECT_FALSE(gather.Prepared());
}

}  // namespace
