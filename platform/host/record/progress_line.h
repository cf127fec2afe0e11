// One line on a terminal's stderr while a recording writes a video or a
// capture: how far the show is, the time taken and the time still to go,
// rewritten in place. Nothing at all when stderr is not a terminal.
#pragma once
#include <chrono>
#include <cstdint>

namespace platform {

class ProgressLine {
 public:
  // `lastTick` is about where the run's output ends.
  explicit ProgressLine(int64_t lastTick);
  ~ProgressLine();
  void Retrace(int64_t tick);
  // Clears the line, leaving the terminal as it was.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;
  bool shown_;
  int64_t lastTick_;
  Clock::time_point start_;
  Clock::time_point nextShow_;
  bool drawn_ = false;
};

}  // namespace platform
