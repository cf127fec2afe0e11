// The host this program was built for (the native window and headless run,
// or the browser): one definition of each per build.
#pragma once
#include <memory>
#include <string>

#include "platform/host/options.h"
#include "platform/machine/frontend.h"
#include "platform/machine/sound/music_output.h"

namespace platform {

// The front-end the options ask for; on failure nothing, and why in `error`.
std::unique_ptr<FrontEnd> MakeFrontEnd(const Options& options, std::string& error);
// Where the player's music is heard on this host.
std::unique_ptr<sound::MusicOutput> MakeMusicOutput();
// The libraries this host was built with and their versions, for --version.
std::string BuiltWith();

}  // namespace platform
