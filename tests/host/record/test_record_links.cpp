// Links planted where a recording writes, and its folders swapped while it
// runs: the capture's files and the video's are made only as new files of
// the program's own folders, never through a link, and what the program did
// not make is neither written nor removed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/record/recorder.h"
#include "platform/host/record/video_file.h"
#include "platform/machine/show_marker.h"
#include "platform/os/system.h"
#include "sequence/demo.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::Picture;
using testing_support::ReadWholeFile;

constexpr const char* kTheirs = "not the program's\n";

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A link planted under the name of a picture still to come, after the
// capture began: the picture is not written through it, and the capture
// ends before that retrace as incomplete (the run's status 74).
TEST(CaptureLinks, ALinkPlantedUnderAPicturesNameEndsTheCaptureUnwritten) {
  struct Case {
    const char* planted;
    bool text;  // the pictures are the text screen's, a .png and a .txt each
  };
  const Case cases[] = {{"000003.png", false}, {"000003.png", true}, {"000003.txt", true}};
  platform::DeclareShowParts(DemoParts());
  for (const Case& c : cases) {
    const fs::path dir = testing_support::MakeTempDir("capture-links");
    const fs::path capture = dir / "capture";
    const fs::path target = dir / "target";
    WriteText(target, kTheirs);
    platform::RecordSettings options;
    options.captureDir = capture.string();
    std::string error;
    std::unique_ptr<platform::Recorder> recorder = platform::MakeRecorder(options, error);
    ASSERT_TRUE(recorder) << error;
    fs::create_symlink(target, capture / c.planted);
    Picture picture;
    for (int tick = 0; tick < 6; ++tick) {
      const std::vector<int16_t> stereo(2 * 630, static_cast<int16_t>(tick));
      recorder->Sound(stereo);
      picture.mode = c.text ? platform::kModeText : platform::kModeGraphics;
      picture.effect = c.text ? nullptr : "plasma";
      picture.part = platform::ShowPartIndex(c.text ? "intro" : "plasma");
      picture.pixels[0] = static_cast<uint8_t>(tick);
      picture.cells[0][0].character = static_cast<uint8_t>('a' + tick);
      picture.serial = tick + 1;
      recorder->Retrace(tick, picture);
    }
    const std::vector<std::string> problems = recorder->Finish();
    recorder.reset();
    ASSERT_EQ(problems.size(), 1u) << c.planted;
    EXPECT_NE(problems[0].find(c.planted), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("frames.csv holds the first 3 retraces"), std::string::npos) << problems[0];
    EXPECT_EQ(ReadWholeFile(target), kTheirs) << c.planted;
    EXPECT_TRUE(fs::is_symlink(capture / c.planted)) << c.planted;
    const std::string rows = ReadWholeFile(capture / "frames.csv");
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 4) << rows;
    fs::remove_all(dir);
  }
}

// The folder of the video swapped for another while the video is made,
// another that holds a folder of the same name as the pieces' with a link
// and files in it: the pieces are written in the program's own folder
// still, the video is not put in place, and of the other folder nothing is
// written, replaced or removed.
TEST(VideoLinks, AFolderSwappedDuringTheRunGetsNothingAndLosesNothing) {
  const fs::path dir = testing_support::MakeTempDir("video-links");
  const fs::path out = dir / "out";
  fs::create_directory(out);
  const fs::path video = out / "show.mkv";
  const fs::path target = dir / "target";
  WriteText(target, kTheirs);
  std::string error;
  const std::string folder = platform::MakeFolderBeside(video.string(), error);
  ASSERT_FALSE(folder.empty()) << error;
  std::string name;
  for (const fs::directory_entry& entry : fs::directory_iterator(out)) name = entry.path().filename().string();
  ASSERT_EQ(name.rfind("show.mkv.pieces-", 0), 0u) << name;

  fs::rename(out, dir / "moved");
  fs::create_directories(out / name);
  fs::create_symlink(target, out / name / "piece0.nut");
  WriteText(out / name / "video.mkv", kTheirs);
  // What the encoders write in the pieces' folder, by its name.
  WriteText(platform::os::PathOf(folder + "/piece0.nut"), "a piece\n");
  WriteText(platform::os::PathOf(folder + "/video.mkv"), "the video\n");
  EXPECT_EQ(ReadWholeFile(target), kTheirs);
  EXPECT_EQ(ReadWholeFile(dir / "moved" / name / "piece0.nut"), "a piece\n");

  EXPECT_FALSE(platform::PutInPlace(folder + "/video.mkv", video.string(), false, error));
  EXPECT_NE(error.find("changed"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(video));
  EXPECT_FALSE(fs::exists(dir / "moved" / "show.mkv"));
  platform::RemoveFolder(folder);
  EXPECT_FALSE(fs::exists(dir / "moved" / name));
  EXPECT_EQ(ReadWholeFile(out / name / "video.mkv"), kTheirs);
  EXPECT_TRUE(fs::is_symlink(out / name / "piece0.nut"));
  EXPECT_EQ(ReadWholeFile(target), kTheirs);
  fs::remove_all(dir);
}

// --overwrite replaces an earlier video of the user's, never another
// user's (as root, who can make one).
TEST(VideoLinks, OverwriteLeavesAnotherUsersVideo) {
  if (geteuid() != 0) GTEST_SKIP() << "only root makes another user's files";
  const fs::path dir = testing_support::MakeTempDir("video-links");
  const fs::path video = dir / "show.gif";
  WriteText(video, "GIF89a and the rest\n");
  std::string error;
  EXPECT_TRUE(platform::CheckVideoTarget(video.string(), true, error)) << error;
  ASSERT_EQ(chown(video.c_str(), 54321, 54321), 0);
  EXPECT_FALSE(platform::CheckVideoTarget(video.string(), true, error));
  EXPECT_EQ(error, "the file of that name is another user's, which --overwrite does not replace");
  fs::remove_all(dir);
}

}  // namespace
