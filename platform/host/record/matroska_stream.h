// The stream that carries the pictures and the sound to ffmpeg in one pipe:
// a Matroska file of unknown length with one uncompressed picture track and
// one 16-bit PCM track, each block in a cluster of its own with its time.
// Pictures are sent only when they change; the times say how long each stays.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct MatroskaLayout {
  int width = 0;
  int height = 0;
  uint32_t fourcc = 0;              // the picture's pixel layout, as ffmpeg's raw pixel tags name it
  uint64_t pictureNanoseconds = 0;  // how long a picture shows unless the next comes sooner
  int sampleRate = 44100;
  int channels = 2;
};

constexpr int kMatroskaPictureTrack = 1;
constexpr int kMatroskaSoundTrack = 2;

// The file's start: its header, the segment and the two tracks.
std::vector<uint8_t> MatroskaHeader(const MatroskaLayout& layout);
// The cluster and block headers of one block of `track` at `microseconds`;
// `payloadBytes` of the block's data follow them.
std::vector<uint8_t> MatroskaBlockHead(int track, int64_t microseconds, size_t payloadBytes);

}  // namespace platform
