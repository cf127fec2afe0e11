// The recording the options ask for, fed retrace by retrace: none without an
// output, and with --from/--to only the stretch's retraces, each with the
// sound that leads up to it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/host/record/recorder.h"
#include "platform/machine/show_marker.h"
#include "tests/support/temp_folder.h"
#include "sequence/demo.h"
#include "tests/support/sound_test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::Picture;

TEST(Recorder, NoneWithoutAnOutput) {
  platform::RecordSettings options;
  std::string error = "left over";
  EXPECT_EQ(platform::MakeRecorder(options, error), nullptr);
  EXPECT_EQ(error, "");
}

// Retrace i shows the part named by kParts[i] (none: the intro's text) and
// is led up to by (i + 1) * 100 frames of the value (i + 1) * 1000; after
// the last retrace come 700 frames of 7000. A stretch that ends before the
// show ramps its last 10 ms down to silence, as a stopped music does.
TEST(Recorder, AStretchTakesItsRetracesAndTheSoundLeadingUpToThem) {
  const char* const kParts[] = {nullptr, "plasma", "plasma", "cube", "wobbling", "cube"};
  struct Case {
    const char* from;
    const char* to;
    std::vector<long long> ticks;
    std::vector<int16_t> runs;  // which retraces' sound, by their values over 1000
    bool rampedDown;
  };
  const Case cases[] = {
      // Once past --to nothing more is written, even a part of the stretch again.
      {"plasma", "cube", {1, 2, 3}, {2, 3, 4}, true},
      // A stretch to the show's end takes what sounds after its last retrace.
      {"cube", "", {3, 4, 5}, {4, 5, 6, 7}, false},
  };
  for (const Case& c : cases) {
    const fs::path dir = testing_support::MakeTempDir("recorder-stretch");
    platform::RecordSettings options;
    options.captureDir = dir.string();
    options.fromPart = c.from;
    options.toPart = c.to;
    platform::DeclareShowParts(DemoParts());
    std::string error;
    std::unique_ptr<platform::Recorder> recorder = platform::MakeRecorder(options, error);
    ASSERT_TRUE(recorder) << error;
    Picture picture;
    const auto sound = [&](int value) {
      const std::vector<int16_t> stereo(2 * 100 * static_cast<size_t>(value), static_cast<int16_t>(1000 * value));
      recorder->Sound(stereo);
    };
    for (int tick = 0; tick < static_cast<int>(std::size(kParts)); ++tick) {
      sound(tick + 1);
      picture.mode = kParts[tick] ? platform::kModeGraphics : platform::kModeText;
      picture.effect = kParts[tick];
      picture.part = platform::ShowPartIndex(kParts[tick] ? kParts[tick] : "intro");
      picture.serial = tick + 1;
      recorder->Retrace(tick, picture);
    }
    sound(7);
    EXPECT_TRUE(recorder->Finish().empty()) << c.from;

    std::vector<long long> ticks;
    {
      // Closed before the folder goes: Windows removes no open file.
      std::ifstream rows(dir / "frames.csv");
      std::string line;
      std::getline(rows, line);
      while (std::getline(rows, line)) ticks.push_back(std::atoll(line.c_str()));
    }
    EXPECT_EQ(ticks, c.ticks) << c.from;
    const sound_test::Wav wav = sound_test::ReadWav((dir / "audio.wav").string());
    ASSERT_TRUE(wav.valid) << c.from;
    std::vector<int16_t> frames;
    for (size_t i = 0; i < wav.samples.size(); i += 2) {
      EXPECT_EQ(wav.samples[i], wav.samples[i + 1]);
      frames.push_back(wav.samples[i]);
    }
    std::vector<int16_t> expected;
    for (int16_t v : c.runs)
      expected.insert(expected.end(), 100 * static_cast<size_t>(v), static_cast<int16_t>(1000 * v));
    if (c.rampedDown) {
      // sin^4 over the last 441 frames, the last one silent.
      for (size_t k = 0; k < 441 && k < expected.size(); ++k) {
        const double s = std::sin(std::numbers::pi / 2 * static_cast<double>(k) / 441);
        int16_t& e = expected[expected.size() - 1 - k];
        e = static_cast<int16_t>(std::lround(e * s * s * s * s));
      }
    }
    ASSERT_EQ(frames.size(), expected.size()) << c.from;
    for (size_t j = 0; j < frames.size(); ++j) EXPECT_NEAR(frames[j], expected[j], 1) << c.from << " frame " << j;
    // The capture holds its folder until it goes (on Windows, so that nobody removes or renames it meanwhile).
    recorder.reset();
    fs::remove_all(dir);
  }
}

}  // namespace
