// What a capture folder must be after any run, whole or cut short: frames.csv
// ends on a whole row and names only whole pictures, every picture in the
// folder is one it names, and audio.wav's header gives exactly the data that
// follow it.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/program_runner.h"

namespace testing_support {

inline uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

// A PNG that ends with its IEND chunk, as a whole file does.
inline bool IsWholePng(const std::filesystem::path& path) {
  const std::string png = ReadWholeFile(path);
  static const std::string kEnd("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
  return png.size() > 8 + 12 && png.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0 &&
         png.compare(png.size() - 12, 12, kEnd) == 0;
}

// The 44100 Hz frames of ticks 1 to `ticks`: the sample at time t belongs to
// tick floor(t * 70.086) + 1.
inline uint64_t SoundFramesOfTicks(uint64_t ticks) { return (ticks * 44'100'000 + 70'085) / 70'086; }

// How audio.wav must relate to the rows.
enum class Sound {
  kAny,         // a run that ended well keeps the sound after its last retrace
  kOfRowsOnly,  // a capture cut short: exactly the sound of its rows (from tick 1)
};

// Checks what a capture folder holds; returns the number of rows.
inline size_t ExpectConsistentCapture(const std::filesystem::path& dir, Sound sound = Sound::kAny) {
  namespace fs = std::filesystem;
  const std::string csv = ReadWholeFile(dir / "frames.csv");
  EXPECT_EQ(csv.rfind("tick,mode,effect,effect_frame,file\n", 0), 0u) << "no header";
  EXPECT_TRUE(!csv.empty() && csv.back() == '\n') << "frames.csv ends inside a row";
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  std::set<std::string> named = {"frames.csv", "audio.wav"};
  size_t rows = 0;
  while (std::getline(in, line)) {
    ++rows;
    const size_t file = line.rfind(',');
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 4) << line;
    EXPECT_EQ(line.substr(0, line.find(',')), std::to_string(rows)) << line;
    if (file == std::string::npos) continue;
    const std::string name = line.substr(file + 1);
    if (!named.insert(name).second) continue;
    EXPECT_TRUE(IsWholePng(dir / name)) << name << " is not a whole picture";
    if (line.find(",text,") != std::string::npos) {
      const std::string text = name.substr(0, name.size() - 4) + ".txt";
      EXPECT_TRUE(fs::exists(dir / text)) << name;
      named.insert(text);
    }
  }
  // Nothing is left that the list does not name: no picture past its end.
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    EXPECT_TRUE(named.count(e.path().filename().string())) << e.path().filename() << " is named by no row";
  }
  if (fs::exists(dir / "audio.wav")) {
    const std::string wav = ReadWholeFile(dir / "audio.wav");
    EXPECT_GE(wav.size(), 44u);
    if (wav.size() >= 44) {
      EXPECT_EQ(wav.substr(0, 4), "RIFF");
      EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
      EXPECT_EQ(wav.substr(36, 4), "data");
      EXPECT_EQ(Le32(wav, 40), wav.size() - 44);
      EXPECT_EQ((wav.size() - 44) % 4, 0u) << "a stereo frame cut in two";
      if (sound == Sound::kOfRowsOnly) {
        EXPECT_EQ((wav.size() - 44) / 4, SoundFramesOfTicks(rows)) << "the sound and the rows cover different spans";
      }
    }
  }
  return rows;
}

}  // namespace testing_support
