// The whole show's capture, reduced to one digest that must not move: every
// row of frames.csv, every picture decoded (pixels and palette) and every
// text screen's rows. Speed work must leave every picture as it was.
//
// When a change of the show's pictures is intended: check the new pictures,
// then put the text this test prints as "actual" into
// tests/reference/show_digest.txt.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "capture_digest.h"
#include "tests/support/program_runner.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadWholeFile;

TEST(ShowDigest, WholeCaptureIsUnchanged) {
  const fs::path dir = testing_support::MakeTempDir("digest");
  // The module present, "2" in the player's menu (no sound), Enter at the end.
  const testing_support::ProgramRun run = testing_support::RunTessarine(
      {"--headless", "--data", TESSARINE_ASSETS, "--keys", "2,Enter", "--capture", (dir / "capture").string()});
  ASSERT_EQ(run.status, 0) << run.err;

  const std::string expected = ReadWholeFile(fs::path(TESSARINE_REFERENCE) / "show_digest.txt");
  std::vector<std::string> undecodable;
  EXPECT_EQ(testing_support::CaptureDigest(dir / "capture", undecodable), expected);
  EXPECT_TRUE(undecodable.empty()) << undecodable.front();
  fs::remove_all(dir);
}

}  // namespace
