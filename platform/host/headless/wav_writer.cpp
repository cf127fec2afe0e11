/*
 * Streams samples to the file behind a 44-byte header that at first says zero frames. Finishing
 * goes back to the start and writes the header again with the real count, so the whole sound need
 * not be held in memory. A failure is remembered, further samples are then dropped, and finishing
 * reports it. Opening again or destroying the writer finishes a file that is still open.
 */
#include "platform/host/headless/wav_writer.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/machine/sound/shaping.h"

namespace platform {

namespace {

static_assert(std::endian::native == std::endian::little, "WAV samples are written as they lie in memory");

constexpr uint32_t kChannels = 2;
constexpr uint32_t kBytesPerFrame = kChannels * 2;
constexpr size_t kHeaderBytes = 44;
// The RIFF sizes are 32-bit.
constexpr uint64_t kMostFrames = (0xFFFFFFFFull - kHeaderBytes) / kBytesPerFrame;

void Put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
void Put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

std::array<uint8_t, kHeaderBytes> Header(uint64_t frames) {
  const uint32_t dataBytes = static_cast<uint32_t>(frames * kBytesPerFrame);
  std::array<uint8_t, kHeaderBytes> h{};
  std::memcpy(&h[0], "RIFF", 4);
  // The RIFF size leaves out the first 8 bytes of the file: one second is 44100 frames or 176400
  // bytes of samples, so 176436 here.
  Put32(&h[4], static_cast<uint32_t>(kHeaderBytes - 8) + dataBytes);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  Put32(&h[16], 16);
  Put16(&h[20], 1);  // PCM
  Put16(&h[22], kChannels);
  Put32(&h[24], sound::kOutputRate);
  Put32(&h[28], sound::kOutputRate * kBytesPerFrame);
  Put16(&h[32], kBytesPerFrame);
  Put16(&h[34], 16);
  std::memcpy(&h[36], "data", 4);
  Put32(&h[40], dataBytes);
  return h;
}

}  // namespace

WavWriter::~WavWriter() {
  if (file_) Finish();
}

bool WavWriter::Open(const std::string& path, std::string& error) {
  if (file_) Finish();
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  frames_ = 0;
  const auto header = Header(0);
  failed_ = std::fwrite(header.data(), 1, header.size(), file_) != header.size();
  return true;
}

void WavWriter::Write(const int16_t* stereo, size_t frames) {
  if (!file_ || failed_) return;
  // Subtracting cannot wrap around, as frames_ stays within the limit of 1073741812 frames; adding
  // the two counts could.
  if (frames > kMostFrames - frames_) {
    failed_ = true;
    return;
  }
  failed_ = std::fwrite(stereo, kBytesPerFrame, frames, file_) != frames;
  frames_ += frames;
}

bool WavWriter::Finish() {
  // With the file already closed, a further call only repeats the result.
  if (!file_) return !failed_;
  const auto header = Header(frames_);
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
    failed_ = true;
  }
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

}  // namespace platform
