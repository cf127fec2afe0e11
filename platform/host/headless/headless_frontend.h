// platform/host/headless/: the run without a window: virtual time, scripted keys, and an optional recording.
//
// The headless front-end: no window, no audio device; machine time is virtual
// and moves only when the show waits, so a run is deterministic and as fast
// as the machine allows.
#pragma once
#include <memory>
#include <string>

#include "platform/machine/frontend.h"
#include "platform/host/options.h"
#include "platform/host/sound/music.h"

namespace platform {

// The front-end types `settings.keys` and hands each retrace and `music` on
// its timeline to the recording `settings.record` asks for; the music must
// outlive it.
std::unique_ptr<FrontEnd> MakeHeadlessFrontEnd(const HeadlessSettings& settings, sound::NativeMusic& music,
                                               std::string& error);

}  // namespace platform
