// What the machine is shown on: a window, or nothing at all (headless, with
// an optional capture). The platform drives it from the show's waits.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/machine/picture.h"

namespace platform {

// Machine time counts in millionths of a retrace period, so that the VGA's
// 70.086 Hz and whole milliseconds are both exact: 1 ms = 70086 units.
constexpr int64_t kUnitsPerTick = 1'000'000;
constexpr int64_t kUnitsPerMillisecond = 70'086;
constexpr double kRetraceHz = 70.086;

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // The machine time now.
  virtual int64_t Now() = 0;
  // Lets machine time reach `time` (a real wait in a window, a jump when
  // headless), handling input meanwhile.
  virtual void SleepUntil(int64_t time) = 0;
  // Retrace number `tick` begins and the adapter shows `picture`.
  virtual void Retrace(int64_t tick, const Picture& picture) = 0;
  // The show waits for a key and the buffer is empty.
  virtual void KeyWanted() {}
  // The program is ending; release the window or finish the capture. False
  // when something it wrote is incomplete (the reason went to stderr).
  virtual bool Shutdown() { return true; }
};

void SetFrontEnd(std::unique_ptr<FrontEnd> frontEnd);
FrontEnd* CurrentFrontEnd();

// Asks the program to end at its next wait (a closed window, a signal).
void RequestStop(int status);
// Whether a stop was asked for and not yet taken.
bool StopRequested();
// Whether a stop was ever asked for in this run, taken or not: what is
// finished after the show may then stop waiting for what does not move.
bool StopWasRequested();
// Ends the program if a stop was asked for.
void CheckStop();

}  // namespace platform
