// --stats: where the processor's time goes while the show runs. The
// front-end is wrapped so that its waits and its presents are timed on the
// show's own thread; the line goes to stderr when the program ends.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/machine/frontend.h"

namespace platform {

// Processor seconds over a stretch of wall seconds. `show` is the show's
// thread outside the front-end's waits and presents, `present` the presents
// (the capture when headless); `rest` is all else: the waits' event
// handling and the other threads (sound, capture, the window system).
struct CpuShares {
  double wall = 0, cpu = 0, show = 0, present = 0, rest = 0;
};

// "tessarine: 18.03 s wall, 0.91 s cpu (5.0% of a core): show 0.12 s, present 0.70 s, rest 0.09 s"
std::string CpuStatsLine(const CpuShares& shares);

// The stretch starts `afterSeconds` after the front-end opened and ends at its shutdown.
std::unique_ptr<FrontEnd> WithCpuStats(std::unique_ptr<FrontEnd> frontEnd, double afterSeconds);

}  // namespace platform
