// The native host: a window with its audio device, or the headless run.
#include <SDL.h>
#include <libdeflate.h>
#include <libopenmpt/libopenmpt_version.h>

#include "platform/host/headless/headless_frontend.h"
#include "platform/host/host.h"
#include "platform/host/record/video_format.h"
#include "platform/host/sound/music.h"
#include "platform/host/window/window_frontend.h"

namespace platform {

Host MakeHost(const HostSettings& settings, std::string& error) {
  auto music = std::make_unique<sound::NativeMusic>();
  music->SetCardFilter(settings.sound.cardFilter);
  // --no-sound: the music still plays to the show's timeline, heard nowhere:
  // the window opens no audio device, the capture's sound is silence.
  const bool heard = settings.sound.heard;
  std::unique_ptr<FrontEnd> frontEnd = settings.headless
                                           ? MakeHeadlessFrontEnd(settings.headlessRun, *music, error)
                                           : MakeWindowFrontEnd(settings.window, error, heard ? music.get() : nullptr);
  if (!heard) music->SetSink(nullptr);
  return {std::move(music), std::move(frontEnd)};
}

std::string BuiltWith() {
  // The versions of the headers compiled against; the capture's pictures are
  // deflated by libdeflate, libpng is used by the tests alone.
  return "SDL " + std::to_string(SDL_MAJOR_VERSION) + "." + std::to_string(SDL_MINOR_VERSION) + "." +
         std::to_string(SDL_PATCHLEVEL) +
         ", libopenmpt " OPENMPT_API_VERSION_STRING ", libdeflate " LIBDEFLATE_VERSION_STRING;
}

VideoKindsText VideoKinds() { return {VideoKindsHelp(), VideoKindsManual(), VideoHeightsHelp()}; }

}  // namespace platform
