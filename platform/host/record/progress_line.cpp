#include "platform/host/record/progress_line.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/os/system.h"

namespace platform {
namespace {

// Often enough to see it move, rarely enough to cost nothing.
constexpr std::chrono::milliseconds kEvery{200};
// No estimate before this much of the work was measured.
constexpr std::chrono::seconds kMeasureAfter{1};

std::string MinutesSeconds(double seconds) {
  const int s = static_cast<int>(seconds + 0.5);
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
  return text;
}

}  // namespace

ProgressLine::ProgressLine(int64_t lastTick, const char* what)
    : shown_(os::IsTerminal(2)),
      lastTick_(std::max<int64_t>(1, lastTick)),
      what_(what),
      start_(Clock::now()),
      nextShow_(start_ + kEvery) {}

ProgressLine::~ProgressLine() { Finish(); }

void ProgressLine::Retrace(int64_t tick) { Done(static_cast<double>(tick) / static_cast<double>(lastTick_)); }

void ProgressLine::Done(double share) {
  if (!shown_) return;
  const Clock::time_point now = Clock::now();
  // The estimate of the length is a guide: the line never claims the end.
  const double done = std::clamp(share, 0.0, 0.99);
  if (!measuring_ && now - start_ >= kMeasureAfter) {
    measuring_ = true;
    measuredFrom_ = now;
    doneThen_ = done;
  }
  if (now < nextShow_) return;
  nextShow_ = now + kEvery;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const double measured = measuring_ ? std::chrono::duration<double>(now - measuredFrom_).count() : 0;
  std::string left = "estimating the time to go";
  if (measured > 0.1 && done > doneThen_)
    left = "about " + MinutesSeconds((1 - done) * measured / (done - doneThen_)) + " to go";
  std::fprintf(stderr, "\r\033[Ktessarine: %3d%% %s, %s taken, %s", static_cast<int>(done * 100), what_,
               MinutesSeconds(elapsed).c_str(), left.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressLine::Finish() {
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace platform
