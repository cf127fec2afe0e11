// Shared by the effect tests: a clean machine per test, the CRC-32 of the
// visible screen, and a front-end that notes what each retrace shows.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace effect_test {

// The zlib CRC-32 of the 64000 visible bytes.
uint32_t VisibleCrc();

struct RetraceMark {
  std::string effect;
  int frame;
};

// Mode 13h on a fresh adapter with a plain virtual clock, as the show has it
// before an effect: all-zero screen.
class EffectTest : public ::testing::Test {
 protected:
  EffectTest();
  ~EffectTest() override;

  // Retraces from here on are noted in `marks`.
  void RecordMarks();

  // Each retrace was one frame of `effect`, frames 1..count in order.
  void ExpectOneRetracePerFrame(const std::string& effect, int count) const;

  std::vector<RetraceMark> marks;
};

}  // namespace effect_test
