// The headless front-end: no window, no audio device; machine time is virtual
// and moves only when the show waits, so a run is deterministic and as fast
// as the machine allows.
#pragma once
#include <memory>
#include <string>

#include "platform/frontend.h"
#include "platform/program.h"

namespace platform {

std::unique_ptr<FrontEnd> MakeHeadlessFrontEnd(const Options& options, std::string& error);

}  // namespace platform
