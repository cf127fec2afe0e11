// One line on a terminal's stderr while a recording writes a video or a
// capture: how far it is, the time taken and the time still to go,
// rewritten in place. Nothing at all when stderr is not a terminal.
#pragma once
#include <chrono>
#include <cstdint>

namespace platform {

class ProgressLine {
 public:
  // `lastTick` is about where the run's output ends; `what` names the work
  // ("of the show").
  explicit ProgressLine(int64_t lastTick, const char* what = "of the show");
  ~ProgressLine();
  void Retrace(int64_t tick);
  // The share of the work done, from 0 to 1.
  void Done(double share);
  // Clears the line, leaving the terminal as it was.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;
  bool shown_;
  int64_t lastTick_;
  const char* what_;
  Clock::time_point start_;
  Clock::time_point nextShow_;
  // The rate is measured from the first second on: what the start costs
  // (ffmpeg starting, the encoders filling) says nothing of the rest.
  bool measuring_ = false;
  Clock::time_point measuredFrom_;
  double doneThen_ = 0;
  bool drawn_ = false;
};

}  // namespace platform
