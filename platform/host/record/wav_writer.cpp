#include "platform/host/record/wav_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/os/system.h"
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

// Samples go to the file in pieces of about this size.
constexpr size_t kFlushBytes = 64 * 1024;

// `frames` must not pass kMostFrames, or the 32-bit sizes wrap. The RIFF size leaves out the first
// 8 bytes of the file: 1000 frames make 4000 data bytes and a RIFF size of 36 + 4000 = 4036.
std::array<uint8_t, kHeaderBytes> Header(uint64_t frames) {
  const uint32_t dataBytes = static_cast<uint32_t>(frames * kBytesPerFrame);
  std::array<uint8_t, kHeaderBytes> h{};
  std::memcpy(&h[0], "RIFF", 4);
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
  if (IsOpen()) Finish();
}

bool WavWriter::Open(const os::Folder& folder, const std::string& name, std::string& error) {
  if (IsOpen()) Finish();
  const std::string path = folder.PathOf(name);
  fd_ = folder.CreateNew(name);
  if (fd_ < 0) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  folder_ = &folder;
  name_ = name;
  path_ = path;
  frames_ = 0;
  given_ = 0;
  failed_ = false;
  why_.clear();
  buffer_.clear();
  const auto header = Header(0);
  if (os::WriteAll(fd_, header.data(), header.size()) != header.size()) {
    // Without its header the file is no sound at all: nothing is left.
    error = "cannot write " + path + ": " + std::strerror(errno);
    os::Close(fd_);
    fd_ = -1;
    folder.Remove(name);
    return false;
  }
  return true;
}

// Later failures do not replace the first reason, which is the one Finish reports.
void WavWriter::Fail(const std::string& why) {
  if (!failed_) why_ = why;
  failed_ = true;
}

void WavWriter::Write(const int16_t* stereo, size_t frames) {
  given_ += frames;
  if (!IsOpen() || failed_) return;
  // The frames in the file and in the buffer together never pass kMostFrames, so the subtraction
  // cannot wrap. A call that does not fit is dropped whole.
  if (frames > kMostFrames - frames_ - buffer_.size() / kBytesPerFrame) {
    Fail("the sound passes the 4 GB a WAV file can hold");
    return;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(stereo);
  buffer_.insert(buffer_.end(), bytes, bytes + frames * kBytesPerFrame);
  if (buffer_.size() >= kFlushBytes) Flush();
}

uint64_t WavWriter::Flush() {
  if (failed_ || buffer_.empty() || !IsOpen()) {
    buffer_.clear();
    return frames_;
  }
  const size_t written = os::WriteAll(fd_, buffer_.data(), buffer_.size());
  // A partial write may end inside a frame: 10 bytes count as 2 frames, and the odd 2 bytes are
  // cut off in Finish.
  frames_ += written / kBytesPerFrame;
  if (written != buffer_.size()) Fail(std::strerror(errno));
  buffer_.clear();
  return frames_;
}

bool WavWriter::Finish(std::string& error, uint64_t mostFrames) {
  if (!IsOpen()) return !failed_;
  Flush();
  frames_ = std::min(frames_, mostFrames);
  // Only whole frames stay, and the header tells exactly what follows it.
  if (!os::Truncate(fd_, kHeaderBytes + frames_ * kBytesPerFrame)) {
    Fail(std::string("cannot cut it back to whole frames: ") + std::strerror(errno));
  }
  const auto header = Header(frames_);
  const bool headerWritten = os::WriteAt(fd_, header.data(), header.size(), 0);
  if (!headerWritten) Fail(std::string("cannot write its header: ") + std::strerror(errno));
  if (!os::Close(fd_)) Fail(std::strerror(errno));
  fd_ = -1;
  // Without a true header the bytes are no sound file at all.
  if (!headerWritten) folder_->Remove(name_);
  if (failed_) error = "cannot write " + path_ + ": " + why_;
  return !failed_;
}

}  // namespace platform
