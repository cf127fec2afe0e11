// The native host: a window with its audio device, or the headless run.
#include "platform/host/headless/headless_frontend.h"
#include "platform/host/host.h"
#include "platform/host/sound/music.h"
#include "platform/host/window/window_frontend.h"

namespace platform {

Host MakeHost(const Options& options, std::string& error) {
  auto music = std::make_unique<sound::NativeMusic>();
  std::unique_ptr<FrontEnd> frontEnd = options.headless ? MakeHeadlessFrontEnd(options, *music, error)
                                                        : MakeWindowFrontEnd(options, error, music.get());
  return {std::move(music), std::move(frontEnd)};
}

}  // namespace platform
