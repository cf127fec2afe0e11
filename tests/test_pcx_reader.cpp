#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "pictures/tunnel_texture.h"
#include "pcx_test_support.h"
#include "program_runner.h"
#include "pictures/pcx_reader.h"
#include "platform/machine/machine.h"
#include "platform/machine/runtime.h"

namespace {

using pcx_test::Bytes;
namespace fs = std::filesystem;

constexpr uint8_t kUntouched = 0xEE;  // never a noise value
constexpr int64_t kLineEndDraws = 65536;
// The longest case below draws 63 * 65536 values; a new case that goes more than 16 beyond that
// needs a higher limit.
constexpr int64_t kMaxDraws = 63 * 65536 + 16;

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Header bytes that would be runs of 63 if they were walked.
Bytes Header() { return Bytes(128, 0xFF); }

// Lines of 256 pixels as four runs of 63 and one of 4; the values include
// bytes with both top bits set.
Bytes Lines(int count) {
  Bytes data;
  for (int y = 0; y < count; ++y) {
    const auto v = static_cast<uint8_t>(y * 37);
    // 0xFF carries the count 63 in its low six bits and 0xC4 the count 4, so a line takes 10 bytes
    // for 4 * 63 + 4 = 256 pixels.
    for (int r = 0; r < 4; ++r) data.insert(data.end(), {0xFF, static_cast<uint8_t>(v + r)});
    data.insert(data.end(), {0xC4, static_cast<uint8_t>(v ^ 0xC0)});
  }
  return data;
}

Bytes Palette() {
  Bytes palette(768);
  // 7 is odd, so 256 neighbouring bytes are all different, and a palette taken one byte too early
  // or too late does not match.
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 7 + 3);
  return palette;
}

Bytes Marker() { return {0x0C}; }

Bytes Repeat(const Bytes& unit, int times) {
  Bytes data;
  data.reserve(unit.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i) data.insert(data.end(), unit.begin(), unit.end());
  return data;
}

Bytes WithoutLastByte(Bytes bytes) {
  bytes.pop_back();
  return bytes;
}

// A 256-line picture, then a gap up to the largest size DOS can report, the
// palette in the file's last 768 bytes.
void MakeHugeFile(const fs::path& path) {
  pcx_test::WriteBytes(path, Header() + Lines(256) + Marker());
  const Bytes palette = Palette();
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // Writing 768 bytes from here makes the file 0xFFFFFFFF bytes long, a size that a signed 32-bit
  // number cannot hold.
  const off_t paletteAt = 0xFFFFFFFFLL - 768;
  const bool written = pwrite(fd, palette.data(), palette.size(), paletteAt) == static_cast<ssize_t>(palette.size());
  close(fd);
  // The skip returns from this helper only, so the test that called it asks IsSkipped() before it
  // reads.
  if (!written) GTEST_SKIP() << "no sparse 4 GiB file here";
}

struct ReadCase {
  const char* name;
  std::function<void(const fs::path&)> make;  // leaves sh.pcx, or not, at the path
  int status;                                 // 0: the walk and the palette read finish
  int64_t draws;                              // RandomBelow calls made
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// The function keeps its own copy of the bytes, because the table outlives the temporaries its
// rows are built from.
std::function<void(const fs::path&)> FileOf(Bytes bytes) {
  return [bytes](const fs::path& path) { pcx_test::WriteBytes(path, bytes); };
}

// The picture runs short after 240 lines; the marker and the first 130
// palette bytes (65 runs of 63) make up the rest of the 65536 values.
Bytes WalkEndingInPalette() {
  Bytes palette = Palette();
  // The 240 lines give 61440 values, the marker 1 and these 65 runs 4095: 65536 together, so the
  // walk ends inside the palette.
  for (int i = 0; i < 65; ++i) palette[2 * i] = 0xFF;
  return Header() + Lines(240) + Marker() + palette;
}

// A walk finishes when a code leaves the index, taken mod 65536, at 0. 1041 runs of 63 make 65583
// values, 47 past the end, so that walk goes on until the bytes run out; as 63 is odd, such runs
// meet 0 again only after 65536 of them. A zero count still takes its value byte: 2A C0 C5 2A
// draws 1 + 0 + 1 = 2, where C5 read as a code would make it 6. Status 100 is expected wherever
// the bytes run out.
const ReadCase kReadCases[] = {
    {"WholePicture", FileOf(Header() + Lines(256) + Marker() + Palette()), 0, kLineEndDraws},
    {"RunOfFiveThenSinglePixel", FileOf(Header() + Bytes{0xC5, 0x17, 0x2A}), 100, 6},
    {"ZeroRunSwallowsNextByte", FileOf(Header() + Bytes{0x2A, 0xC0, 0xC5, 0x2A}), 100, 2},
    {"TopBitsTenIsSinglePixel", FileOf(Header() + Bytes{0xBF, 0x2A}), 100, 2},
    {"ZeroRunFirstEndsWalk", FileOf(Header() + Bytes{0xC0, 0x00} + Lines(256) + Marker() + Palette()), 0, 0},
    {"Missing", [](const fs::path&) {}, 2, 0},
    {"Empty", FileOf({}), 100, 0},
    {"ShorterThanHeader", FileOf(Bytes(100, 0xFF)), 100, 0},
    {"HeaderOnly", FileOf(Header()), 100, 0},
    {"CutAfter100Lines", FileOf(Header() + Lines(100)), 100, 100 * 256},
    {"CutInsideRun", FileOf(Header() + Lines(10) + Bytes{0xFF}), 100, 10 * 256},
    {"RunByteIsLastByte", FileOf(Header() + WithoutLastByte(Lines(256))), 100, 65536 - 4},
    {"OvershootThenFileEnds", FileOf(Header() + Repeat({0xFF, 0x00}, 1041)), 100, 1041 * 63},
    {"OvershootMeetsZeroOnLaterLap", FileOf(Header() + Repeat({0xFF, 0x2A}, 65536) + Marker() + Palette()), 0,
     63 * 65536},
    {"SmallPictureWalksIntoPaletteAndEnd", FileOf(Header() + Repeat({0xD0, 0x11}, 16) + Marker() + Bytes(768, 0)), 100,
     256 + 1 + 768},
    {"SmallPictureWalkEndsInPalette", FileOf(WalkEndingInPalette()), 0, kLineEndDraws},
    {"PaletteBlockShort", FileOf(Header() + Bytes{0xC0, 0x00} + Bytes(10, 0)), 100, 0},
    {"HugeFile", MakeHugeFile, 0, kLineEndDraws},
    {"Directory", [](const fs::path& path) { fs::create_directory(path); }, 5, 0},
};

class PcxReaderTest : public ::testing::Test {
 protected:
  struct Outcome {
    int status = 0;
    int64_t draws = -1;
  };

  void SetUp() override {
    platform::ResetMachine();
    TunnelTexture = texture.data();
  }
  // The buffer dies with the fixture, so the global must not go on pointing at it.
  void TearDown() override { TunnelTexture = nullptr; }

  Outcome Read(const fs::path& path) {
    Outcome outcome;
    // If the reader went on from this value instead, neither the count of draws nor the texture
    // would match.
    randomState = 0xDEADBEEF;  // the reader starts from its own fixed state
    // A normal return leaves the status at 0; a run error arrives as an exception and must also be
    // recorded with the same code.
    try {
      ReadPcxTexture(path.string());
    } catch (const platform::ProgramExit& exit) {
      outcome.status = exit.status;
      EXPECT_TRUE(platform::CurrentExit().runError);
      EXPECT_EQ(platform::CurrentExit().exitCode, exit.status);
    }
    outcome.draws = pcx_test::DrawsUntil(randomState, kMaxDraws);
    return outcome;
  }

  // Reads a whole, well-formed picture: 65536 values, the palette from the end.
  void ExpectWholeWalk(const fs::path& path) {
    const Outcome outcome = Read(path);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.draws, kLineEndDraws);
    EXPECT_EQ(texture, pcx_test::NoiseDraws(kLineEndDraws));
    const Bytes file = pcx_test::ReadBytes(path);
    ASSERT_GE(file.size(), 768u);
    EXPECT_TRUE(std::equal(file.end() - 768, file.end(), PicturePalette));
  }

  pcx_test::TempDir dir;
  Bytes texture = Bytes(65536, kUntouched);  // exactly the texture's size, so overruns show
};

class PcxReadCaseTest : public PcxReaderTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(PcxReadCaseTest, EndsAsExpected) {
  const ReadCase& c = GetParam();
  const fs::path path = dir / "sh.pcx";
  c.make(path);
  if (::testing::Test::IsSkipped()) return;
  // Bytes left by an earlier test could otherwise pass for a palette that this read copied.
  std::memset(PicturePalette, kUntouched, sizeof PicturePalette);

  const Outcome outcome = Read(path);

  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(outcome.draws, c.draws);
  // Draw k + 1 at index k mod 65536, later laps over earlier ones, nothing else touched.
  EXPECT_EQ(texture, pcx_test::TextureAfterDraws(c.draws, kUntouched));
  // Only the tail is read, by seeking, because the HugeFile case is almost 4 GiB long.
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

TEST_F(PcxReaderTest, UnreadableFileGivesAccessDenied) {
  const fs::path path = dir / "sh.pcx";
  pcx_test::WriteBytes(path, Header() + Lines(256) + Marker() + Palette());
  chmod(path.c_str(), 0);
  if (geteuid() != 0) {
    EXPECT_EQ(Read(path).status, platform::kErrorAccessDenied);
    return;
  }
  // Root reads every file: a child that is the user nobody makes the read.
  chmod(dir.path().c_str(), 0755);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const uid_t nobody = testing_support::kNobody;
    // Groups go first and the user last, since after setuid the process may no longer change its
    // groups. 125 keeps a failed switch apart from the expected status.
    if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(125);
    _exit(Read(path).status);
  }
  int raw = 0;
  ASSERT_EQ(waitpid(child, &raw, 0), child);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), platform::kErrorAccessDenied);
}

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
  // Equality checks both sides: 63 would leave the range, and 61 would mean that the top value
  // never came up.
  EXPECT_EQ(highest, 62);
}

// The shipped picture, as the show reads it and as other programs see it.
class ShippedPictureTest : public PcxReaderTest {
 protected:
  const fs::path asset = fs::path(TESSARINE_ASSETS) / "sh.pcx";
};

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
      // A run takes two bytes, this code and the value stepped over below; a single pixel takes
      // one.
      if ((file[p] & 0xC0) == 0xC0) count = file[p++] & 0x3F;
      ++p;
      ASSERT_GT(count, 0) << "line " << y;
      // Runs that stop at their line's end add up to exactly 65536 values, so the reader's walk
      // finishes on its first lap.
      ASSERT_LE(x + count, 256) << "a run crosses the end of line " << y;
      x += count;
    }
  }
  EXPECT_EQ(file[p], 0x0C);
  EXPECT_EQ(file.size() - p - 1, 768u);
}

TEST_F(ShippedPictureTest, FillsTheTextureOnce) { ExpectWholeWalk(asset); }

// Our own decoding of the picture against ImageMagick's.
TEST_F(ShippedPictureTest, ImageMagickSeesTheSamePicture) {
  if (!pcx_test::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const Bytes file = pcx_test::ReadBytes(asset);
  const uint8_t* palette = file.data() + file.size() - 768;
  Bytes rgb;
  // Stops after 65536 pixels of three bytes; colour 2, for example, is palette bytes 6 to 8.
  for (size_t p = 128; rgb.size() < 65536 * 3;) {
    int count = 1;
    if ((file[p] & 0xC0) == 0xC0) count = file[p++] & 0x3F;
    const uint8_t index = file[p++];
    for (; count > 0; --count) rgb.insert(rgb.end(), palette + index * 3, palette + index * 3 + 3);
  }
  const fs::path out = dir / "decoded.rgb";
  using testing_support::Quoted;
  // The raw rgb output has no header and, at depth 8, one byte per component, so it compares byte
  // for byte.
  ASSERT_TRUE(pcx_test::Succeeds("convert " + Quoted(asset.string()) + " -depth 8 " + Quoted("rgb:" + out.string())));
  EXPECT_EQ(pcx_test::ReadBytes(out), rgb);
}

// The committed file is what the tool makes today.
TEST_F(ShippedPictureTest, IsWhatTheToolDraws) {
  const fs::path tool = fs::path(TESSARINE_BUILD_DIR) / "make_pcx";
  if (!fs::exists(tool)) GTEST_SKIP() << "make_pcx is not built";
  const fs::path out = dir / "drawn.pcx";
  using testing_support::Quoted;
  ASSERT_TRUE(pcx_test::Succeeds(Quoted(tool.string()) + " " + Quoted(out.string())));
  EXPECT_EQ(pcx_test::ReadBytes(out), pcx_test::ReadBytes(asset));
}

// A picture written by another program, with runs we did not choose.
TEST_F(PcxReaderTest, WalksAPictureWrittenByImageMagick) {
  if (!pcx_test::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const fs::path path = dir / "foreign.pcx";
  ASSERT_TRUE(pcx_test::Succeeds("convert -seed 7 -size 256x256 plasma:fractal -colors 64 -type Palette " +
                                 testing_support::Quoted("PCX:" + path.string())));
  const Bytes file = pcx_test::ReadBytes(path);
  ASSERT_GT(file.size(), 128u);
  // With another depth or more planes the data would not be 65536 one-byte pixels, and the walk
  // below could not be expected to fit.
  ASSERT_EQ(file[3], 8) << "expected an 8-bit picture";
  ASSERT_EQ(file[65], 1) << "expected one plane";
  ExpectWholeWalk(path);
}

}  // namespace
