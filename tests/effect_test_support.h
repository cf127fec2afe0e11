// Shared by the effect tests: a clean machine per test, the CRC-32 of the
// visible screen, and a front-end that notes what each retrace shows.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/display.h"
#include "platform/machine/frontend.h"
#include "platform/machine/show_marker.h"
#include "platform/machine/vga.h"
#include "platform/machine/virtual_clock.h"

namespace effect_test {

// The zlib CRC-32 of the 64000 visible bytes.
inline uint32_t VisibleCrc() {
  const uint8_t* window = FrameBuffer();
  uint32_t crc = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < platform::kVisibleBytes; ++i) {
    crc ^= window[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

struct RetraceMark {
  std::string effect;
  int frame;
};

// Virtual time that records the effect mark at every retrace.
class MarkRecorder final : public platform::VirtualTimeFrontEnd {
 public:
  explicit MarkRecorder(std::vector<RetraceMark>& marks) : marks_(marks) {}
  void Retrace(int64_t, const platform::Picture& picture) override {
    marks_.push_back({picture.effect ? picture.effect : "", picture.effectFrame});
  }

 private:
  std::vector<RetraceMark>& marks_;
};

// Mode 13h on a fresh adapter with a plain virtual clock, as the show has it
// before an effect: all-zero screen.
class EffectTest : public ::testing::Test {
 protected:
  EffectTest() {
    platform::SetFrontEnd(nullptr);
    platform::ResetVga();
    platform::ClearEffectMark();
    SetVideoMode(0x13);
  }
  ~EffectTest() override { platform::SetFrontEnd(nullptr); }

  // Retraces from here on are noted in `marks`.
  void RecordMarks() { platform::SetFrontEnd(std::make_unique<MarkRecorder>(marks)); }

  // Each retrace was one frame of `effect`, frames 1..count in order.
  void ExpectOneRetracePerFrame(const std::string& effect, int count) const {
    ASSERT_EQ(marks.size(), static_cast<size_t>(count));
    for (int f = 1; f <= count; ++f) {
      ASSERT_EQ(marks[f - 1].effect, effect) << "retrace " << f;
      ASSERT_EQ(marks[f - 1].frame, f) << "retrace " << f;
    }
  }

  std::vector<RetraceMark> marks;
};

}  // namespace effect_test
