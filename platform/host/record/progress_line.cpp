#include "platform/host/record/progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace platform {
namespace {

// Often enough to see it move, rarely enough to cost nothing.
constexpr std::chrono::milliseconds kEvery{200};

std::string MinutesSeconds(double seconds) {
  const int s = static_cast<int>(seconds + 0.5);
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
  return text;
}

}  // namespace

ProgressLine::ProgressLine(int64_t lastTick)
    : shown_(isatty(STDERR_FILENO) == 1),
      lastTick_(std::max<int64_t>(1, lastTick)),
      start_(Clock::now()),
      nextShow_(start_ + kEvery) {}

ProgressLine::~ProgressLine() { Finish(); }

void ProgressLine::Retrace(int64_t tick) {
  if (!shown_) return;
  const Clock::time_point now = Clock::now();
  if (now < nextShow_) return;
  nextShow_ = now + kEvery;
  // The estimate of the length is a guide: the line never claims the end.
  const double done = std::min(0.99, static_cast<double>(tick) / static_cast<double>(lastTick_));
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const double left = done > 0 ? elapsed * (1 - done) / done : 0;
  std::fprintf(stderr, "\r\033[Ktessarine: %3d%% of the show, %s taken, about %s to go", static_cast<int>(done * 100),
               MinutesSeconds(elapsed).c_str(), MinutesSeconds(left).c_str());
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
