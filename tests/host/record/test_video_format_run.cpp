// The video kinds' table against what is outside the program: a file that
// ffmpeg writes of each kind is recognised as a video for --overwrite (and a
// WAV or a PNG that it writes is not), and docs/video.md gives every kind
// with its default size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/record/video_file.h"
#include "platform/host/record/video_format.h"
#include "tests/support/program_runner.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing_support::MakeTempDir;
using testing_support::Quoted;

bool HaveFfmpeg() { return std::system("command -v ffmpeg >/dev/null") == 0; }

// A tenth of a second of a plain picture, as ffmpeg writes it with
// `encoder` into `muxer`'s container; false when it cannot.
bool Write(const fs::path& file, const std::string& encoder, const std::string& muxer,
           const std::string& environment = "") {
  const std::string command = environment + "ffmpeg -v error -nostdin -y -f lavfi -i color=c=red:s=128x96:d=0.1:r=10 " +
                              "-c:v " + encoder + " -f " + muxer + " " + Quoted(file.string());
  return std::system(command.c_str()) == 0;
}

TEST(VideoFormatsRun, AFileFfmpegWritesOfEachKindIsAVideo) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path dir = MakeTempDir("video-heads");
  for (const VideoFormat& f : VideoFormats()) {
    std::string environment;
    for (const auto& [name, value] : f.encoderEnvironment) environment += std::string(name) + "=" + value + " ";
    const fs::path file = dir / (std::string("made") + f.extension);
    ASSERT_TRUE(Write(file, f.videoEncoder, f.muxer, environment)) << f.extension;
    EXPECT_TRUE(LooksLikeVideo(file.string())) << f.extension;
  }
  // A WAV file begins as RIFF, as a WebP does; a PNG is a picture.
  const std::pair<const char*, const char*> others[] = {
      {"sound.wav", "-i sine=d=0.1 -c:a pcm_s16le -f wav"},
      {"picture.png", "-i color=s=16x16 -frames:v 1 -c:v png -f image2"},
  };
  for (const auto& [name, made] : others) {
    const fs::path file = dir / name;
    const std::string command =
        std::string("ffmpeg -v error -nostdin -y -f lavfi ") + made + " " + Quoted(file.string());
    ASSERT_EQ(std::system(command.c_str()), 0) << name;
    EXPECT_FALSE(LooksLikeVideo(file.string())) << name;
  }
  fs::remove_all(dir);
}

// docs/video.md's table of the kinds: each extension of its first column
// with the size of its "default size" column.
std::map<std::string, std::string> DocumentedSizes() {
  std::ifstream page(fs::path(TESSARINE_ASSETS).parent_path() / "docs" / "video.md");
  std::map<std::string, std::string> sizes;
  bool inSection = false;
  int sizeColumn = -1;
  const std::regex extension("`(\\.[a-z0-9]+)`");
  for (std::string line; std::getline(page, line);) {
    if (line.rfind("## ", 0) == 0) inSection = line == "## The kinds";
    if (!inSection || line.rfind("| ", 0) != 0) continue;
    std::vector<std::string> cells;
    for (size_t at = 1, next; (next = line.find('|', at)) != std::string::npos; at = next + 1)
      cells.push_back(line.substr(at + 1, next - at - 2));
    if (sizeColumn < 0) {
      for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i] == "default size") sizeColumn = static_cast<int>(i);
      continue;
    }
    if (static_cast<size_t>(sizeColumn) >= cells.size()) continue;
    for (std::sregex_iterator it(cells[0].begin(), cells[0].end(), extension), end; it != end; ++it)
      sizes[it->str(1)] = cells[static_cast<size_t>(sizeColumn)];
  }
  return sizes;
}

TEST(VideoFormatsRun, TheVideoPageGivesEveryKindWithItsSize) {
  const std::map<std::string, std::string> page = DocumentedSizes();
  ASSERT_FALSE(page.empty()) << "no table with a \"default size\" column under \"## The kinds\" in docs/video.md";
  for (const VideoFormat& f : VideoFormats()) {
    const auto found = page.find(f.extension);
    ASSERT_NE(found, page.end()) << "docs/video.md does not give " << f.extension;
    EXPECT_EQ(found->second, std::to_string(VideoWidth(f.defaultHeight)) + "×" + std::to_string(f.defaultHeight))
        << f.extension;
  }
  for (const auto& [extension, size] : page)
    EXPECT_NE(VideoFormatOf("x" + extension), nullptr) << "docs/video.md gives " << extension << ", no kind";
}

}  // namespace
}  // namespace platform
