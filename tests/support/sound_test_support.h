// What the sound tests share: a small ProTracker module made on the spot
// (and the show's own when present), reading a WAV back, and one headless
// render of a module through a device.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/headless/sound_timeline.h"
#include "platform/host/record/wav_writer.h"
#include "platform/host/sound/music.h"
#include "platform/machine/frontend.h"

namespace sound_test {

// One pattern, looping: a square-wave bass in the first channel (left) and a
// sawtooth lead in the second (right), a new note every four rows.
inline std::vector<uint8_t> TinyModule() {
  constexpr size_t kHeader = 1084;
  constexpr size_t kPattern = 64 * 4 * 4;
  constexpr size_t kSquare = 64;
  constexpr size_t kSaw = 64;
  std::vector<uint8_t> m(kHeader + kPattern + kSquare + kSaw, 0);
  std::memcpy(m.data(), "tiny test", 9);
  auto sample = [&](int index, size_t bytes) {
    uint8_t* h = m.data() + 20 + 30 * index;
    std::memcpy(h, "wave", 4);
    h[22] = static_cast<uint8_t>(bytes / 2 >> 8);
    h[23] = static_cast<uint8_t>(bytes / 2);
    h[25] = 64;  // volume
    h[28] = h[22];
    h[29] = h[23];  // loop the whole sample
  };
  sample(0, kSquare);
  sample(1, kSaw);
  for (int i = 2; i < 31; ++i) m[20 + 30 * i + 29] = 1;  // no loop
  m[950] = 1;                                            // song length
  m[951] = 127;                                          // restart
  std::memcpy(m.data() + 1080, "M.K.", 4);
  const uint16_t bass[] = {428, 428, 381, 339, 428, 320, 381, 285};
  const uint16_t lead[] = {214, 190, 170, 160, 143, 160, 170, 190};
  for (int row = 0; row < 64; row += 4) {
    auto note = [&](int channel, int instrument, uint16_t period) {
      uint8_t* n = m.data() + kHeader + (row * 4 + channel) * 4;
      n[0] = static_cast<uint8_t>((instrument & 0xF0) | (period >> 8));
      n[1] = static_cast<uint8_t>(period);
      n[2] = static_cast<uint8_t>((instrument & 0x0F) << 4);
    };
    note(0, 1, bass[(row / 4) % 8]);
    note(1, 2, lead[(row / 4) % 8]);
  }
  uint8_t* wave = m.data() + kHeader + kPattern;
  for (size_t i = 0; i < kSquare; ++i) wave[i] = static_cast<uint8_t>(i < kSquare / 2 ? 100 : -100);
  for (size_t i = 0; i < kSaw; ++i) wave[kSquare + i] = static_cast<uint8_t>(static_cast<int>(i * 4) - 128);
  return m;
}

// The show's module if it has been made, else the tiny one.
inline std::vector<uint8_t> ShowOrTinyModule() {
  std::ifstream in(std::string(TESSARINE_ASSETS) + "/vortan_9.mod", std::ios::binary);
  if (in) {
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!data.empty()) return data;
  }
  return TinyModule();
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string TempPath(const std::string& name) {
  return testing::TempDir() + "tessarine_sound_" + std::to_string(::getpid()) + "_" + name;
}

struct Wav {
  bool valid = false;
  std::vector<int16_t> samples;  // interleaved stereo
  size_t Frames() const { return samples.size() / 2; }
};

// Reads a 44100 Hz, 16-bit stereo WAV of exactly the layout the player writes.
inline Wav ReadWav(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  Wav wav;
  auto u32 = [&](size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
  };
  auto u16 = [&](size_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); };
  if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(&bytes[8], "WAVEfmt ", 8) != 0 ||
      std::memcmp(&bytes[36], "data", 4) != 0) {
    return wav;
  }
  const uint32_t dataBytes = u32(40);
  wav.valid = u32(4) == 36 + dataBytes && u16(20) == 1 && u16(22) == 2 && u32(24) == 44100 && u32(28) == 44100 * 4 &&
              u16(32) == 4 && u16(34) == 16 && bytes.size() == 44 + size_t(dataBytes) && dataBytes % 4 == 0;
  wav.samples.resize(dataBytes / 2);
  if (dataBytes > 0) std::memcpy(wav.samples.data(), &bytes[44], dataBytes);
  return wav;
}

constexpr int64_t kUnitsPerSecond = 1000 * platform::kUnitsPerMillisecond;

// The music on a headless timeline, written to a WAV of its own, as the
// headless run hears it.
class TimelineSound {
 public:
  explicit TimelineSound(const std::string& name = "timeline.wav") : path_(TempPath(name)) {
    std::string error;
    EXPECT_TRUE(folder_.Open(testing::TempDir()));
    // The file is made new: one an earlier run left goes first.
    std::remove(path_.c_str());
    EXPECT_TRUE(wav_.Open(folder_, path_.substr(testing::TempDir().size()), error)) << error;
    music.SetSink(&timeline_);
  }
  ~TimelineSound() {
    music.SetSink(nullptr);
    // Closed first: Windows removes no open file.
    wav_.Finish();
    std::remove(path_.c_str());
  }
  void Load(const std::vector<uint8_t>& module) {
    std::string error;
    EXPECT_TRUE(music.Load(module.data(), module.size(), error)) << error;
  }
  void Advance(int64_t time) { timeline_.Advance(time); }
  Wav Finish() {
    EXPECT_TRUE(wav_.Finish());
    Wav wav = ReadWav(path_);
    EXPECT_TRUE(wav.valid);
    return wav;
  }

  platform::sound::NativeMusic music;

 private:
  std::string path_;
  platform::os::Folder folder_;
  platform::WavWriter wav_;
  platform::SoundTimeline timeline_{&wav_};
};

// `module` played headless on `device` at `volume` for `time` machine units.
inline std::vector<int16_t> RenderThrough(platform::sound::Device device, uint8_t volume, int64_t time,
                                          const std::vector<uint8_t>& module) {
  TimelineSound sound("render.wav");
  sound.music.SetVolume(volume);
  sound.Load(module);
  EXPECT_TRUE(sound.music.Start(platform::sound::DefaultSettings(device)));
  sound.Advance(time);
  sound.music.Stop();
  return sound.Finish().samples;
}

}  // namespace sound_test
