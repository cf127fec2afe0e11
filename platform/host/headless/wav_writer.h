// A 44100 Hz, 16-bit stereo WAV file written as it grows; the header's sizes
// are filled in when it is finished.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/host/headless/sample_sink.h"

namespace platform {

class WavWriter final : public SampleSink {
 public:
  WavWriter() = default;
  ~WavWriter() override;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool Open(const std::string& path, std::string& error);
  bool IsOpen() const { return file_ != nullptr; }
  bool Wanted() const override { return IsOpen(); }
  void Write(const int16_t* stereo, size_t frames) override;
  // Fills in the sizes and closes the file; false when a write had failed.
  bool Finish();

 private:
  std::FILE* file_ = nullptr;
  uint64_t frames_ = 0;
  bool failed_ = false;
};

}  // namespace platform
