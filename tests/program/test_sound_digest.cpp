// The whole show's sound through each device, reduced to one digest of its
// audio.wav that must not move: the device's rate, resolution and output
// stage, the volume the show sets, and when the music starts and stops on
// the retrace clock all show in it.
//
// When a change of the sound is intended (a new module, a new filter):
// listen to it, then replace the lines this test prints as "actual" in
// tests/reference/sound_digest.txt (one line per device; each failing
// device prints its own).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "digest.h"
#include "tests/support/program_runner.h"

namespace {

namespace fs = std::filesystem;

struct DeviceRun {
  const char* name;  // as in the reference file
  const char* keys;  // the menu entry, then Enter for the settings and the end
  bool cardFilter = true;
};

void PrintTo(const DeviceRun& run, std::ostream* os) { *os << run.name; }

class SoundDigest : public testing::TestWithParam<DeviceRun> {};

std::string ExpectedLine(const std::string& name) {
  std::istringstream file(testing_support::ReadWholeFile(fs::path(TESSARINE_REFERENCE) / "sound_digest.txt"));
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind(name + " ", 0) == 0) return line;
  }
  return name + " (not recorded)";
}

TEST_P(SoundDigest, WholeShowSoundIsUnchanged) {
  const DeviceRun& run = GetParam();
  const fs::path dir = testing_support::MakeTempDir("sound-digest");
  std::vector<std::string> args = {"--headless", "--data",    TESSARINE_ASSETS,          "--keys",
                                   run.keys,     "--capture", (dir / "capture").string()};
  if (!run.cardFilter) args.push_back("--no-card-filter");
  const testing_support::ProgramRun program = testing_support::RunTessarine(args);
  ASSERT_EQ(program.status, 0) << program.err;
  testing_support::Digest digest;
  digest.Add(testing_support::ReadWholeFile(dir / "capture" / "audio.wav"));
  const std::string actual = std::string(run.name) + " " + digest.Hex();
  EXPECT_EQ(actual, ExpectedLine(run.name))
      << "actual: " << actual << "\nafter an intended change this line replaces its device's line in "
      << "tests/reference/sound_digest.txt";
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Devices, SoundDigest,
                         testing::Values(DeviceRun{"speaker", "3,Enter"}, DeviceRun{"dac", "4,Enter"},
                                         DeviceRun{"blaster", "5,Enter"}, DeviceRun{"blaster-pro", "6,Enter"},
                                         DeviceRun{"blaster-16", "7,Enter"}, DeviceRun{"ultrasound", "8,Enter"},
                                         // The raw converter: held and band-limited, no output stage.
                                         DeviceRun{"blaster-raw", "5,Enter", false}),
                         [](const testing::TestParamInfo<DeviceRun>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

}  // namespace
