// A 44100 Hz, 16-bit stereo WAV file written as it grows; the header's sizes
// are filled in when it is finished. When a write fails (a full disk, the
// file size limit) the file is cut back to the whole frames that were
// written and its header gives exactly those, so it stays a sound file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/sound/sample_sink.h"
#include "platform/os/system.h"

namespace platform {

class WavWriter final : public SampleSink {
 public:
  WavWriter() = default;
  ~WavWriter() override;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Creates the new file `name` in `folder` (never through a link, never
  // over a file that has the name) with its header; false, with the reason,
  // when even that cannot be written (and nothing is left). The folder stays
  // open while the file is written.
  bool Open(const os::Folder& folder, const std::string& name, std::string& error);
  bool IsOpen() const { return fd_ >= 0; }
  bool Wanted() const override { return IsOpen(); }
  void Write(const int16_t* stereo, size_t frames) override;
  // The frames given so far, written or not.
  uint64_t FramesGiven() const { return given_; }
  // Writes what waits; returns the whole frames the file holds.
  uint64_t Flush();
  bool Failed() const { return failed_; }
  // Fills in the sizes for at most the first `mostFrames` frames and closes
  // the file; false when a write had failed, with the reason in `error`.
  bool Finish(std::string& error, uint64_t mostFrames = UINT64_MAX);
  bool Finish() {
    std::string ignored;
    return Finish(ignored);
  }

 private:
  void Fail(const std::string& why);

  const os::Folder* folder_ = nullptr;
  std::string name_;
  std::string path_;
  int fd_ = -1;
  std::vector<uint8_t> buffer_;  // frames not yet written
  uint64_t frames_ = 0;          // whole frames in the file
  uint64_t given_ = 0;
  bool failed_ = false;
  std::string why_;
};

}  // namespace platform
