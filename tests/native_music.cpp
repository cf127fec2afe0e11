// The tests hear the player's music as the native program does: through
// libopenmpt, headless or on the audio device.
#include <gtest/gtest.h>

#include "platform/host/sound/music.h"

namespace {

class NativeMusicEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override { platform::sound::SetMusicOutput(platform::sound::MakeNativeMusic()); }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new NativeMusicEnvironment);

}  // namespace
