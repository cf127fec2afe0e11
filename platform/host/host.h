// platform/host/: the hosts the machine runs on: start-up, window, headless run, browser, recording, sound, pictures.
//
// The host this program was built for (the native window and headless run,
// or the browser): one definition per build.
#pragma once
#include <memory>
#include <string>

#include "platform/host/options.h"
#include "platform/machine/frontend.h"
#include "platform/machine/sound/music_output.h"

namespace platform {

// What the show runs on: the front-end, and the player's music as the
// front-end lets it be heard. The music outlives the front-end.
struct Host {
  std::unique_ptr<sound::MusicOutput> music;
  std::unique_ptr<FrontEnd> frontEnd;
};

// The host the settings ask for; on failure no front-end, and why in `error`.
Host MakeHost(const HostSettings& settings, std::string& error);
// The libraries this host was built with and their versions, for --version.
std::string BuiltWith();

// The kinds of video this host writes, in the options' texts: as --help names
// them, as the manual does, and their default heights (the kinds' table,
// platform/host/record/video_format.h). The page writes none.
struct VideoKindsText {
  std::string help;
  std::string manual;
  std::string heights;
};
VideoKindsText VideoKinds();

}  // namespace platform
