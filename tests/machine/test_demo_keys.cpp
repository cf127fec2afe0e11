// Keys typed while the show plays wait in the keyboard buffer: nothing reads
// them before the end screen, and the first of them ends it at once. Keys
// typed before the player's set-up are thrown away.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine/frontend.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/machine/runtime.h"
#include "platform/machine/vga_types.h"
#include "platform/machine/virtual_clock.h"
#include "tests/support/temp_folder.h"
#include "sequence/demo.h"

namespace {

namespace fs = std::filesystem;

// Types its keys at the first graphics retrace and records every mode shown.
class TypingDuringEffects final : public platform::VirtualTimeFrontEnd {
 public:
  TypingDuringEffects(std::vector<uint8_t>* modes, std::vector<std::string> keys)
      : modes_(modes), keys_(std::move(keys)) {}
  void Retrace(int64_t, const platform::Picture& picture) override {
    const uint8_t mode = picture.mode;
    if (mode == platform::kModeGraphics) {
      for (const std::string& key : keys_) platform::KeyboardPush(*platform::KeyFromName(key));
      keys_.clear();
    }
    modes_->push_back(mode);
  }
  void KeyWanted() override {
    ++keysWanted;
    platform::KeyboardPush(platform::kKeyEnter);
  }
  int keysWanted = 0;

 private:
  std::vector<uint8_t>* modes_;
  std::vector<std::string> keys_;
};

struct TypingCase {
  const char* name;
  std::vector<std::string> duringEffects;  // typed at the first graphics retrace
  bool beforeStart;                        // a key in the buffer before the show starts
  int keysWanted;                          // times the end screen found the buffer empty
  uint8_t lastMode;                        // of the last retrace shown
  int keysLeft;                            // in the buffer at the end
};

void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }

const TypingCase kTypingCases[] = {
    // The first key ends the end screen before it waits; the second stays.
    {"KeyTypedDuringTheEffectsEndsTheEndScreenAtOnce", {"F5", "x"}, false, 0, platform::kModeGraphics, 1},
    {"KeyTypedBeforeThePlayerIsThrownAway", {}, true, 1, platform::kModeText, 0},
    // The BIOS buffer holds 15 keys: the 16th is dropped, the end screen takes one.
    {"SixteenthKeyIsDropped",
     {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p"},
     false,
     0,
     platform::kModeGraphics,
     14},
};

class DemoKeysTest : public ::testing::TestWithParam<TypingCase> {};

// Runs the show without its module in a folder of its own.
TEST_P(DemoKeysTest, EndScreenTakesOneKeyOfThoseTyped) {
  const TypingCase& c = GetParam();
  const fs::path data = testing_support::MakeTempDir("demo-keys");
  fs::copy_file(fs::path(TESSARINE_ASSETS) / "sh.pcx", data / "sh.pcx");
  const fs::path before = fs::current_path();
  fs::current_path(data);

  platform::ResetMachine();
  std::vector<uint8_t> modes;
  auto frontEnd = std::make_unique<TypingDuringEffects>(&modes, c.duringEffects);
  TypingDuringEffects* keys = frontEnd.get();
  platform::SetFrontEnd(std::move(frontEnd));
  if (c.beforeStart) platform::KeyboardPush(*platform::KeyFromName("q"));
  try {
    RunDemo();
  } catch (const platform::ProgramExit&) {
  }
  const int status = platform::FinishProgram();
  const int keysWanted = keys->keysWanted;
  int keysLeft = 0;
  for (; platform::KeyPressed(); ++keysLeft) platform::ReadKey();
  platform::ResetMachine();
  fs::current_path(before);
  // The show keeps its picture open until the program ends, and Windows
  // removes no open file: there the folder stays in the temporary folder.
  std::error_code kept;
  fs::remove_all(data, kept);

  EXPECT_EQ(status, 0);
  EXPECT_EQ(keysWanted, c.keysWanted);
  ASSERT_FALSE(modes.empty());
  EXPECT_EQ(modes.back(), c.lastMode);
  EXPECT_EQ(keysLeft, c.keysLeft);
}

INSTANTIATE_TEST_SUITE_P(Typing, DemoKeysTest, ::testing::ValuesIn(kTypingCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
