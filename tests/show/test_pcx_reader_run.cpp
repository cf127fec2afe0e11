// The picture reader where it needs Linux: a sparse 4 GiB file, a file the
// user may not read, and pictures that other programs write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "pcx_reader_fixture.h"
#include "tests/support/program_runner.h"

namespace pcx_reader_test {
namespace {

// A 256-line picture, then a gap up to the largest size DOS can report, the
// palette in the file's last 768 bytes.
void MakeHugeFile(const fs::path& path) {
  pcx_test::WriteBytes(path, Header() + Lines(256) + Marker());
  const Bytes palette = Palette();
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const off_t paletteAt = 0xFFFFFFFFLL - 768;
  const bool written = pwrite(fd, palette.data(), palette.size(), paletteAt) == static_cast<ssize_t>(palette.size());
  close(fd);
  if (!written) GTEST_SKIP() << "no sparse 4 GiB file here";
}

INSTANTIATE_TEST_SUITE_P(Files, PcxReadCaseTest,
                         ::testing::Values(ReadCase{"HugeFile", MakeHugeFile, 0, kLineEndDraws}),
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
    if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(125);
    _exit(Read(path).status);
  }
  int raw = 0;
  ASSERT_EQ(waitpid(child, &raw, 0), child);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), platform::kErrorAccessDenied);
}

// Our own decoding of the picture against ImageMagick's.
TEST_F(ShippedPictureTest, ImageMagickSeesTheSamePicture) {
  if (!pcx_test::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const Bytes file = pcx_test::ReadBytes(asset);
  const uint8_t* palette = file.data() + file.size() - 768;
  Bytes rgb;
  for (size_t p = 128; rgb.size() < 65536 * 3;) {
    int count = 1;
    if ((file[p] & 0xC0) == 0xC0) count = file[p++] & 0x3F;
    const uint8_t index = file[p++];
    for (; count > 0; --count) rgb.insert(rgb.end(), palette + index * 3, palette + index * 3 + 3);
  }
  const fs::path out = dir / "decoded.rgb";
  using testing_support::Quoted;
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
  ASSERT_EQ(file[3], 8) << "expected an 8-bit picture";
  ASSERT_EQ(file[65], 1) << "expected one plane";
  ExpectWholeWalk(path);
}

}  // namespace
}  // namespace pcx_reader_test
