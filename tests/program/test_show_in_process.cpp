// The whole show run in this process, against the committed digests of its
// pictures and of its sound: where the program cannot be started as a child
// (the Windows build of the tests), the same proof that this build computes
// the same show as the one the digests were taken from.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "capture_digest.h"
#include "digest.h"
#include "platform/host/startup/program.h"
#include "platform/machine/show_marker.h"
#include "sequence/demo.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadWholeFile;

// Runs the program headless in this process with `keys`, capturing into
// `capture`; its exit status.
int RunShow(const std::string& keys, const fs::path& capture) {
  static const bool declared = (platform::DeclareShowParts(DemoParts()), true);
  (void)declared;
  std::vector<std::string> words = {"tessarine", "--headless", "--data",    TESSARINE_ASSETS,
                                    "--keys",    keys,         "--capture", capture.string()};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int status = platform::RunProgram(static_cast<int>(words.size()), argv.data(), RunDemo);
  std::fflush(stdout);
  return status;
}

TEST(ShowInProcess, WholeCaptureIsUnchanged) {
  const fs::path dir = testing_support::MakeTempDir("digest-here");
  // The module present, "2" in the player's menu (no sound), Enter at the end.
  ASSERT_EQ(RunShow("2,Enter", dir / "capture"), 0);
  std::vector<std::string> undecodable;
  EXPECT_EQ(testing_support::CaptureDigest(dir / "capture", undecodable),
            ReadWholeFile(fs::path(TESSARINE_REFERENCE) / "show_digest.txt"));
  EXPECT_TRUE(undecodable.empty()) << undecodable.front();
  fs::remove_all(dir);
}

TEST(ShowInProcess, WholeShowSoundIsUnchanged) {
  const fs::path dir = testing_support::MakeTempDir("sound-digest-here");
  // The Sound Blaster 16: the card with the most stages of its own.
  ASSERT_EQ(RunShow("7,Enter", dir / "capture"), 0);
  testing_support::Digest digest;
  digest.Add(ReadWholeFile(dir / "capture" / "audio.wav"));
  const std::string actual = "blaster-16 " + digest.Hex();
  std::istringstream reference(ReadWholeFile(fs::path(TESSARINE_REFERENCE) / "sound_digest.txt"));
  std::string line, expected = "blaster-16 (not recorded)";
  while (std::getline(reference, line)) {
    if (line.rfind("blaster-16 ", 0) == 0) expected = line;
  }
  EXPECT_EQ(actual, expected);
  fs::remove_all(dir);
}

}  // namespace
