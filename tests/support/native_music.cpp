// The tests hear the player's music as the native program in a window does:
// through libopenmpt on the audio device.
#include "native_music.h"

#include <gtest/gtest.h>

#include "platform/host/sound/music.h"
#include "platform/host/window/audio_device.h"

namespace testing_support {

void InstallNativeMusic() {
  static platform::AudioDevice device;
  auto music = std::make_unique<platform::sound::NativeMusic>();
  music->SetSink(&device);
  platform::sound::SetMusicOutput(std::move(music));
}

}  // namespace testing_support

namespace {

class NativeMusicEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override { testing_support::InstallNativeMusic(); }
  void TearDown() override { platform::sound::SetMusicOutput(nullptr); }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new NativeMusicEnvironment);

}  // namespace
