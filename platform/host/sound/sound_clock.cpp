#include "platform/host/sound/sound_clock.h"

#include <algorithm>
#include <utility>

#include "platform/machine/frontend.h"

namespace platform::sound {
namespace {

constexpr int64_t kUnitsPerSecond = kUnitsPerMillisecond * 1000;
constexpr int64_t kNsPerSecond = 1'000'000'000;

// Whole seconds apart, so that hours of nanoseconds do not overflow.
int64_t UnitsOf(std::chrono::nanoseconds elapsed) {
  const int64_t ns = elapsed.count();
  return ns / kNsPerSecond * kUnitsPerSecond + ns % kNsPerSecond * kUnitsPerSecond / kNsPerSecond;
}

int64_t NsSinceEpoch(SoundClock::Steady::time_point at) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

}  // namespace

SoundClock::SoundClock(Steady::time_point start, int rate, std::function<void(const std::string&)> say)
    : rate_(rate), say_(std::move(say)), anchorAt_(start) {}

void SoundClock::Taken(int64_t framesBefore, int64_t latencyFrames, Steady::time_point at) {
  // Odd while written: a reader that sees it, or sees it change, reads again.
  const uint64_t sequence = sequence_.load(std::memory_order_relaxed);
  sequence_.store(sequence + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  framesBefore_.store(framesBefore, std::memory_order_relaxed);
  latencyFrames_.store(latencyFrames, std::memory_order_relaxed);
  atNs_.store(NsSinceEpoch(at), std::memory_order_relaxed);
  count_.store(count_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  sequence_.store(sequence + 2, std::memory_order_release);
}

SoundClock::Report SoundClock::LastReport() const {
  for (;;) {
    const uint64_t before = sequence_.load(std::memory_order_acquire);
    Report report;
    report.count = count_.load(std::memory_order_relaxed);
    report.framesBefore = framesBefore_.load(std::memory_order_relaxed);
    report.latencyFrames = latencyFrames_.load(std::memory_order_relaxed);
    report.at = Steady::time_point(
        std::chrono::duration_cast<Steady::duration>(std::chrono::nanoseconds(atNs_.load(std::memory_order_relaxed))));
    std::atomic_thread_fence(std::memory_order_acquire);
    if (before % 2 == 0 && sequence_.load(std::memory_order_relaxed) == before) return report;
  }
}

int64_t SoundClock::SteadyTime(Steady::time_point now) const {
  return anchorUnits_ + UnitsOf(std::max(Steady::duration::zero(), now - anchorAt_));
}

void SoundClock::Anchor(Steady::time_point now) {
  anchorUnits_ = last_;
  anchorAt_ = now;
}

bool SoundClock::Usable(const Report& report, Steady::time_point now, std::string& why) const {
  if (report.count <= awaitAfter_) {
    if (now - awaitSince_ <= kSilentLimit) return false;
    why = "the sound output does not call for the music";
    return false;
  }
  if (report.latencyFrames < 0 || report.latencyFrames > int64_t{rate_} * kLargestLatencyMs / 1000) {
    why = "the sound output reports a latency of " + std::to_string(report.latencyFrames) + " frames";
    return false;
  }
  if (now - report.at > kSilentLimit) {
    why = "the sound output stopped calling for the music";
    return false;
  }
  return true;
}

void SoundClock::Lose(Steady::time_point now, const std::string& why) {
  mode_ = Mode::kSoundLost;
  // On from the last position heard, as if the sound had gone on.
  if (heardAny_) last_ = std::max(last_, heardUnits_ + UnitsOf(now - heardAt_));
  Anchor(now);
  if (!said_ && say_) say_(why + "; the pictures follow the system's clock until it comes back");
  said_ = true;
}

int64_t SoundClock::Now(Steady::time_point now) {
  if (paused_) return last_;
  int64_t time = last_;
  if (mode_ == Mode::kSteady) {
    time = SteadyTime(now);
  } else {
    const Report report = LastReport();
    std::string why;
    if (Usable(report, now, why)) {
      // Sound heard at `at`, and since then as much as time went by.
      const int64_t heard = report.framesBefore - report.latencyFrames;
      heardUnits_ = musicStart_ + heard * kUnitsPerSecond / rate_;
      heardAt_ = report.at;
      heardAny_ = true;
      time = heardUnits_ + UnitsOf(now - report.at);
      // Said once too, so that the first word is not taken for a fault that stays.
      if (mode_ == Mode::kSoundLost && !saidBack_ && say_) say_("the sound output plays again; the pictures follow it");
      if (mode_ == Mode::kSoundLost) saidBack_ = true;
      mode_ = Mode::kSound;
    } else if (mode_ == Mode::kSoundLost) {
      time = SteadyTime(now);
    } else if (!why.empty()) {
      Lose(now, why);
    }
    // A sound that waits to be heard (its start, after a pause) holds the time.
  }
  last_ = std::max(last_, time);
  return last_;
}

bool SoundClock::FollowsSound(Steady::time_point now) {
  Now(now);
  return mode_ == Mode::kSound;
}

void SoundClock::Pause(Steady::time_point now) {
  if (paused_) return;
  Now(now);
  paused_ = true;
}

void SoundClock::Resume(Steady::time_point now) {
  if (!paused_) return;
  paused_ = false;
  Anchor(now);
  // The device takes up the music again with its next report.
  awaitAfter_ = LastReport().count;
  awaitSince_ = now;
}

void SoundClock::MusicStarted(int64_t machineTime, Steady::time_point now) {
  Now(now);
  mode_ = Mode::kSound;
  musicStart_ = machineTime;
  heardAny_ = false;
  awaitAfter_ = LastReport().count;
  awaitSince_ = now;
}

void SoundClock::MusicStopped(Steady::time_point now) {
  Now(now);
  mode_ = Mode::kSteady;
  Anchor(now);
}

}  // namespace platform::sound
