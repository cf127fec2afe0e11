// The show's time as a host that plays the music hears it: while the music
// plays, the machine time it started at plus how much of it has been heard;
// otherwise the steady clock, going on from there without a jump. It never
// goes backwards: after a late sound output the clock waits for the music.
//
// The audio thread reports what its device takes (Taken); everything else is
// the host's thread. Times are passed in, so that a test can play them.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace platform::sound {

class SoundClock {
 public:
  using Steady = std::chrono::steady_clock;

  // Beyond this without a report, the sound output is taken as stopped and
  // the show goes on by the steady clock; a device calls back every 20 to
  // 50 ms, a stalled one not at all.
  static constexpr Steady::duration kSilentLimit = std::chrono::milliseconds(250);
  // A latency beyond this (or below zero) is no latency a device can have.
  static constexpr int64_t kLargestLatencyMs = 1000;

  // `say` is told, once each, why the clock stopped following the sound and
  // that it follows it again.
  SoundClock(Steady::time_point start, int rate, std::function<void(const std::string&)> say = {});

  // The steady clock starts here, at the time reached so far (the host is
  // ready to show the machine's first picture).
  void Restart(Steady::time_point now) { Anchor(now); }

  // The machine time (in kUnitsPerTick units) that the show has reached.
  int64_t Now(Steady::time_point now);
  // Pauses hold the time; the music is held by its host.
  void Pause(Steady::time_point now);
  void Resume(Steady::time_point now);
  bool Paused() const { return paused_; }

  // The music starts at `machineTime`: from now on the time is its position.
  void MusicStarted(int64_t machineTime, Steady::time_point now);
  // The music stopped, or is heard nowhere: the steady clock again.
  void MusicStopped(Steady::time_point now);
  // Whether the time follows the music's reports now.
  bool FollowsSound(Steady::time_point now);

  // Audio thread: at `at` the device asks for frames from `framesBefore` on
  // (counted from the music's start) while `latencyFrames` frames it took
  // earlier are still to be heard. Takes no lock and allocates nothing.
  void Taken(int64_t framesBefore, int64_t latencyFrames, Steady::time_point at);

 private:
  struct Report {
    uint64_t count = 0;  // reports so far; 0: none
    int64_t framesBefore = 0;
    int64_t latencyFrames = 0;
    Steady::time_point at;
  };
  enum class Mode { kSteady, kSound, kSoundLost };

  Report LastReport() const;
  // The time by the steady clock from the last anchor.
  int64_t SteadyTime(Steady::time_point now) const;
  void Anchor(Steady::time_point now);
  // A report the clock can follow at `now`, else why not.
  bool Usable(const Report& report, Steady::time_point now, std::string& why) const;
  void Lose(Steady::time_point now, const std::string& why);

  const int rate_;
  const std::function<void(const std::string&)> say_;
  Mode mode_ = Mode::kSteady;
  bool paused_ = false;
  bool said_ = false;      // why it stopped following the sound
  bool saidBack_ = false;  // that it follows it again
  int64_t last_ = 0;       // the time last returned
  int64_t anchorUnits_ = 0;
  Steady::time_point anchorAt_;
  int64_t musicStart_ = 0;
  // The last position a usable report gave: the time heard at `heardAt_`.
  bool heardAny_ = false;
  int64_t heardUnits_ = 0;
  Steady::time_point heardAt_;
  uint64_t awaitAfter_ = 0;  // reports up to this one came before the start or the resume
  Steady::time_point awaitSince_;

  // Written by the audio thread only, read as a whole (a sequence lock).
  std::atomic<uint64_t> sequence_{0};
  std::atomic<uint64_t> count_{0};
  std::atomic<int64_t> framesBefore_{0};
  std::atomic<int64_t> latencyFrames_{0};
  std::atomic<int64_t> atNs_{0};
};

}  // namespace platform::sound
