// The page's music: the module handed to the page's audio worklet.
#pragma once
#include <memory>

#include "platform/machine/sound/music_output.h"

namespace platform {

std::unique_ptr<sound::MusicOutput> MakePageMusic();

}  // namespace platform
