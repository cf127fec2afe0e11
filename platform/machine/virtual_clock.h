// Virtual time: a clock that moves only when the show waits, so that a run
// repeats exactly and goes as fast as the machine. The headless run, the
// page's unpaced mode, the window's --vsync between retraces and the tests
// all keep their time with it.
#pragma once
#include <cstdint>

#include "platform/machine/frontend.h"

namespace platform {

class VirtualClock {
 public:
  int64_t Now() const { return now_; }
  // A wait: the clock jumps to `time` unless it is there already. True when
  // it moved.
  bool AdvanceTo(int64_t time) {
    if (time <= now_) return false;
    now_ = time;
    return true;
  }

 private:
  int64_t now_ = 0;
};

// A front-end on virtual time that shows nothing: the machine's own until a
// host is chosen, and the base of front-ends that only watch the retraces.
class VirtualTimeFrontEnd : public FrontEnd {
 public:
  int64_t Now() override { return clock_.Now(); }
  void SleepUntil(int64_t time) override { clock_.AdvanceTo(time); }
  void Retrace(int64_t, const Picture&) override {}

 private:
  VirtualClock clock_;
};

}  // namespace platform
