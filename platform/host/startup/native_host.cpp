// The native host: a window with its audio device, or the headless run.
#include "platform/host/headless/headless_frontend.h"
#include "platform/host/host.h"
#include "platform/host/sound/music.h"
#include "platform/host/window/window_frontend.h"

namespace platform {

std::unique_ptr<FrontEnd> MakeFrontEnd(const Options& options, std::string& error) {
  return options.headless ? MakeHeadlessFrontEnd(options, error) : MakeWindowFrontEnd(options, error);
}

std::unique_ptr<sound::MusicOutput> MakeMusicOutput() { return sound::MakeNativeMusic(); }

}  // namespace platform
