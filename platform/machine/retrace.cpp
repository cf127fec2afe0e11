/*
 * Divides the front-end's clock into ticks. Each retrace sleeps until its tick, lets a stop take
 * effect, and only then takes the picture and passes it to the front-end.
 */
#include "platform/machine/retrace.h"

#include "platform/machine/frontend.h"
#include "platform/machine/picture.h"

namespace platform {
namespace {

// A time exactly on a tick gives the following one, so the wait loop moves on.
int64_t NextRetraceAfter(int64_t time) { return (time / kUnitsPerTick + 1) * kUnitsPerTick; }

void RetraceAt(FrontEnd& frontEnd, int64_t time) {
  frontEnd.SleepUntil(time);
  CheckStop();
  frontEnd.Retrace(time / kUnitsPerTick, TakePicture());
}

}  // namespace

void WaitVerticalRetrace() {
  FrontEnd& frontEnd = *CurrentFrontEnd();
  RetraceAt(frontEnd, NextRetraceAfter(frontEnd.Now()));
}

void WaitMilliseconds(uint32_t milliseconds) {
  FrontEnd& frontEnd = *CurrentFrontEnd();
  const int64_t target = frontEnd.Now() + static_cast<int64_t>(milliseconds) * kUnitsPerMillisecond;
  for (int64_t next = NextRetraceAfter(frontEnd.Now()); next <= target; next = NextRetraceAfter(frontEnd.Now())) {
    RetraceAt(frontEnd, next);
  }
  frontEnd.SleepUntil(target);
  CheckStop();
}

}  // namespace platform
