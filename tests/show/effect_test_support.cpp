#include "effect_test_support.h"

#include <memory>

#include "display/display.h"
#include "platform/machine/frontend.h"
#include "platform/machine/show_marker.h"
#include "platform/machine/vga.h"
#include "platform/machine/virtual_clock.h"

namespace effect_test {
namespace {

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

}  // namespace

uint32_t VisibleCrc() {
  const uint8_t* window = FrameBuffer();
  uint32_t crc = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < platform::kVisibleBytes; ++i) {
    crc ^= window[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

EffectTest::EffectTest() {
  platform::SetFrontEnd(nullptr);
  platform::ResetVga();
  platform::ClearEffectMark();
  SetVideoMode(0x13);
}

EffectTest::~EffectTest() { platform::SetFrontEnd(nullptr); }

void EffectTest::RecordMarks() { platform::SetFrontEnd(std::make_unique<MarkRecorder>(marks)); }

void EffectTest::ExpectOneRetracePerFrame(const std::string& effect, int count) const {
  ASSERT_EQ(marks.size(), static_cast<size_t>(count));
  for (int f = 1; f <= count; ++f) {
    ASSERT_EQ(marks[f - 1].effect, effect) << "retrace " << f;
    ASSERT_EQ(marks[f - 1].frame, f) << "retrace " << f;
  }
}

}  // namespace effect_test
