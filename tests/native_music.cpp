// The tests hear the player's music as the native program in a window does:
// through libopenmpt on the audio device.
#include <gtest/gtest.h>

#include "platform/host/sound/music.h"
#include "platform/host/window/audio_device.h"

namespace {

class NativeMusicEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    auto music = std::make_unique<platform::sound::NativeMusic>();
    music->SetSink(&device_);
    platform::sound::SetMusicOutput(std::move(music));
  }
  void TearDown() override { platform::sound::SetMusicOutput(nullptr); }

 private:
  platform::AudioDevice device_;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new NativeMusicEnvironment);

}  // namespace
