// Keys typed while the show plays wait in the keyboard buffer: nothing reads
// them before the end screen, and the first of them ends it at once. Keys
// typed before the player's set-up are thrown away.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/machine/frontend.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/machine/runtime.h"
#include "platform/machine/vga.h"
#include "platform/machine/virtual_clock.h"
#include "program_runner.h"
#include "sequence/demo.h"

namespace {

namespace fs = std::filesystem;

// Types F5 and 'x' at the first graphics retrace and records every mode shown.
class TypingDuringEffects final : public platform::VirtualTimeFrontEnd {
 public:
  explicit TypingDuringEffects(std::vector<uint8_t>* modes) : modes_(modes) {}
  void Retrace(int64_t, const platform::Picture& picture) override {
    const uint8_t mode = picture.mode;
    if (mode == platform::kModeGraphics && !typed_) {
      platform::KeyboardPush(*platform::KeyFromName("F5"));
      platform::KeyboardPush(*platform::KeyFromName("x"));
      typed_ = true;
    }
    modes_->push_back(mode);
  }
  void KeyWanted() override {
    ++keysWanted;
    platform::KeyboardPush(platform::kKeyEnter);
  }
  void TypeNothing() { typed_ = true; }
  int keysWanted = 0;

 private:
  bool typed_ = false;
  std::vector<uint8_t>* modes_;
};

// Runs the show without its module in a folder of its own.
struct DemoRun {
  int status = -1;
  int keysWanted = 0;
  std::vector<uint8_t> modes;
  bool keyLeft = false;
};

DemoRun RunDemoTyping(bool typeDuringEffects, bool typeBeforeStart) {
  const fs::path data = testing_support::MakeTempDir("demo-keys");
  fs::copy_file(fs::path(TESSARINE_ASSETS) / "sh.pcx", data / "sh.pcx", fs::copy_options::overwrite_existing);
  const fs::path before = fs::current_path();
  fs::current_path(data);

  platform::ResetMachine();
  DemoRun run;
  auto frontEnd = std::make_unique<TypingDuringEffects>(&run.modes);
  if (!typeDuringEffects) frontEnd->TypeNothing();
  TypingDuringEffects* keys = frontEnd.get();
  platform::SetFrontEnd(std::move(frontEnd));
  if (typeBeforeStart) platform::KeyboardPush(*platform::KeyFromName("q"));
  try {
    RunDemo();
  } catch (const platform::ProgramExit&) {
  }
  run.status = platform::FinishProgram();
  run.keysWanted = keys->keysWanted;
  run.keyLeft = platform::KeyPressed();
  platform::ResetMachine();
  fs::current_path(before);
  fs::remove_all(data);
  return run;
}

TEST(DemoKeys, KeyTypedDuringTheEffectsEndsTheEndScreenAtOnce) {
  const DemoRun run = RunDemoTyping(true, false);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.keysWanted, 0);
  ASSERT_FALSE(run.modes.empty());
  // The last retrace is the fade's last step: the end screen never waited.
  EXPECT_EQ(run.modes.back(), platform::kModeGraphics);
  // The second key is still there: one key ends the end screen.
  EXPECT_TRUE(run.keyLeft);
}

TEST(DemoKeys, KeyTypedBeforeThePlayerIsThrownAway) {
  const DemoRun run = RunDemoTyping(false, true);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.keysWanted, 1) << "the end screen must wait for a key of its own";
  ASSERT_FALSE(run.modes.empty());
  EXPECT_EQ(run.modes.back(), platform::kModeText);
  EXPECT_FALSE(run.keyLeft);
}

}  // namespace
