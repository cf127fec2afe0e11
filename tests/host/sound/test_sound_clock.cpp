#include "platform/host/sound/sound_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/machine/frontend.h"

namespace platform::sound {
namespace {

using std::chrono::milliseconds;
using Steady = SoundClock::Steady;

constexpr int kRate = 44100;
constexpr int64_t kMs = kUnitsPerMillisecond;
// One device buffer, as the window asks for.
constexpr int64_t kBuffer = 1024;

// A clock on a played timeline: `At(ms)` is that many milliseconds after its start.
class SoundClockTest : public ::testing::Test {
 protected:
  static Steady::time_point At(double ms) {
    return kStart + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double, std::milli>(ms));
  }
  // The units of `frames` frames of sound, as the clock counts them.
  static int64_t UnitsOfFrames(int64_t frames) { return frames * kMs * 1000 / kRate; }

  // A device calling back every buffer from `fromMs` (its first call) until
  // `toMs`; the time its next call would come.
  double CallBack(int64_t& frames, double fromMs, double toMs) {
    double t = fromMs;
    for (; t < toMs; t += kPeriodMs) {
      clock.Taken(frames, kBuffer, At(t));
      frames += kBuffer;
    }
    return t;
  }
  static constexpr double kPeriodMs = 1000.0 * kBuffer / kRate;

  static inline const Steady::time_point kStart = Steady::time_point(std::chrono::hours(1));
  std::vector<std::string> said;
  SoundClock clock{kStart, kRate, [this](const std::string& what) { said.push_back(what); }};
};

TEST_F(SoundClockTest, WithoutMusicItIsTheSteadyClockAndNeverGoesBack) {
  EXPECT_EQ(clock.Now(At(0)), 0);
  EXPECT_EQ(clock.Now(At(10)), 10 * kMs);
  EXPECT_EQ(clock.Now(At(5)), 10 * kMs) << "a reading from before the last one";
  EXPECT_EQ(clock.Now(At(1000)), 1000 * kMs);
  // An hour of nanoseconds in units does not overflow.
  EXPECT_EQ(clock.Now(At(3'600'000)), 3'600'000 * kMs);
}

TEST_F(SoundClockTest, MusicHoldsTheTimeUntilHeardThenFollowsItsPosition) {
  clock.Now(At(100));
  clock.MusicStarted(90 * kMs, At(100));
  // The device has not called yet: the pictures wait for their music.
  EXPECT_EQ(clock.Now(At(150)), 100 * kMs);
  clock.Taken(0, kBuffer, At(160));
  // Heard from the start on once the buffer before it has played.
  EXPECT_EQ(clock.Now(At(160)), 100 * kMs);
  const int64_t heardAt200 = 90 * kMs - UnitsOfFrames(kBuffer) + 40 * kMs;
  ASSERT_GT(heardAt200, 100 * kMs);
  EXPECT_EQ(clock.Now(At(200)), heardAt200) << "between calls it runs on from the last one";
  clock.Taken(kBuffer, kBuffer, At(183.2));
  // The start of the music heard at the second call, 36.8 ms ago.
  EXPECT_NEAR(double(clock.Now(At(220))), double(90 * kMs) + 36.8 * kMs, 1.0) << "a device on time";
  EXPECT_TRUE(clock.FollowsSound(At(220)));
  EXPECT_TRUE(said.empty());
}

// A device's clock that runs fast against the system's: the time follows the device.
TEST_F(SoundClockTest, FollowsADeviceThatRunsFastOrSlow) {
  for (const double ratio : {1.00025, 0.9995}) {
    SCOPED_TRACE(ratio);
    SoundClock drifting{kStart, kRate};
    drifting.MusicStarted(0, At(0));
    const double period = 1000.0 * kBuffer / kRate / ratio;
    int64_t frames = 0;
    double t = 0;
    for (; t < 60'000; t += period, frames += kBuffer) drifting.Taken(frames, kBuffer, At(t));
    const int64_t heard = UnitsOfFrames(frames - 2 * kBuffer);
    EXPECT_NEAR(double(drifting.Now(At(t - period))), double(heard), double(kMs));
  }
}

// One call 200 ms late: the sound was late, and the pictures wait for it.
TEST_F(SoundClockTest, ALateCallHoldsThePicturesUntilTheMusicCatchesUp) {
  clock.MusicStarted(0, At(0));
  int64_t frames = 0;
  const double due = CallBack(frames, 0, 500);
  const int64_t before = clock.Now(At(due + 200));
  // The device takes up the music 200 ms late: what it plays now is what it would have 200 ms ago.
  clock.Taken(frames, kBuffer, At(due + 200));
  EXPECT_EQ(clock.Now(At(due + 201)), before) << "the clock does not go back";
  const int64_t sound = UnitsOfFrames(frames - kBuffer);
  EXPECT_EQ(clock.Now(At(due + 200 + 250)), sound + 250 * kMs) << "followed again once caught up";
  EXPECT_TRUE(said.empty()) << said.front();
}

// What a device reports that cannot be followed: the time goes on by the
// steady clock from the last good position, says so once, and follows the
// device again once it reports well.
TEST_F(SoundClockTest, AnUnusableDeviceFallsBackToTheSteadyClockAndIsFollowedAgain) {
  struct Case {
    const char* what;
    int64_t latency;  // of the reports after the first half second
    bool calls;       // whether the device calls back after it
    const char* said;
  };
  const Case cases[] = {
      {"stops calling back", kBuffer, false, "stopped calling"},
      {"negative latency", -5, true, "latency of -5 frames"},
      {"seconds of latency", 3 * kRate, true, "latency of 132300 frames"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> told;
    SoundClock device{kStart, kRate, [&](const std::string& what) { told.push_back(what); }};
    device.MusicStarted(0, At(0));
    int64_t frames = 0;
    const double period = 1000.0 * kBuffer / kRate;
    double t = 0;
    for (; t < 500; t += period, frames += kBuffer) device.Taken(frames, kBuffer, At(t));
    const int64_t good = device.Now(At(t));
    for (double bad = t; c.calls && bad < t + 1000; bad += period) device.Taken(frames, c.latency, At(bad));
    // A second later the show has gone on a second by the steady clock.
    const int64_t later = device.Now(At(t + 1000));
    EXPECT_FALSE(device.FollowsSound(At(t + 1000)));
    EXPECT_NEAR(double(later), double(good + 1000 * kMs), double(SoundClock::kSilentLimit.count() / 1e6 * kMs + kMs));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(c.said), std::string::npos) << told[0];
    // Good reports again, of the music as it went on meanwhile.
    const int64_t resumed = frames + kRate;
    device.Taken(resumed, kBuffer, At(t + 1100));
    EXPECT_TRUE(device.FollowsSound(At(t + 1100)));
    // The music's position again, never below the time already reached.
    EXPECT_EQ(device.Now(At(t + 1200)), std::max(later, UnitsOfFrames(resumed - kBuffer) + 100 * kMs));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[1].find("plays again"), std::string::npos) << told[1];
    device.Taken(resumed + 10 * kBuffer, 7 * kRate, At(t + 1300));
    device.Now(At(t + 2000));
    device.Taken(resumed + 20 * kBuffer, kBuffer, At(t + 2100));
    device.Now(At(t + 2100));
    EXPECT_EQ(told.size(), 2u) << "each said once";
  }
}

TEST_F(SoundClockTest, ADeviceThatNeverCallsIsNotWaitedForLong) {
  clock.MusicStarted(0, At(0));
  EXPECT_EQ(clock.Now(At(200)), 0);
  const int64_t limit = SoundClock::kSilentLimit.count() / 1'000'000;
  clock.Now(At(double(limit) + 1));
  EXPECT_EQ(clock.Now(At(double(limit) + 501)), 500 * kMs);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("does not call"), std::string::npos) << said[0];
}

TEST_F(SoundClockTest, PauseHoldsTheTimeAndTheMusicIsAwaitedAfterIt) {
  // On the steady clock: no jump over the pause.
  clock.Now(At(100));
  clock.Pause(At(100));
  EXPECT_TRUE(clock.Paused());
  EXPECT_EQ(clock.Now(At(5000)), 100 * kMs);
  clock.Resume(At(5000));
  EXPECT_EQ(clock.Now(At(5010)), 110 * kMs);

  // With music: held, then its next report is waited for.
  clock.MusicStarted(110 * kMs, At(5010));
  int64_t frames = 0;
  CallBack(frames, 5010, 5510);
  const int64_t paused = clock.Now(At(5510));
  clock.Pause(At(5510));
  EXPECT_EQ(clock.Now(At(9000)), paused);
  clock.Resume(At(9000));
  EXPECT_EQ(clock.Now(At(9010)), paused) << "the device has not taken the music up again";
  clock.Taken(frames, kBuffer, At(9020));
  EXPECT_EQ(clock.Now(At(9100)), std::max(paused, 110 * kMs + UnitsOfFrames(frames - kBuffer) + 80 * kMs));
  EXPECT_TRUE(said.empty());
}

TEST_F(SoundClockTest, AfterTheMusicStopsTheSteadyClockGoesOnWithoutAJump) {
  clock.MusicStarted(0, At(0));
  int64_t frames = 0;
  CallBack(frames, 20, 1000);
  const int64_t atStop = clock.Now(At(1000));
  clock.MusicStopped(At(1000));
  EXPECT_EQ(clock.Now(At(1000)), atStop);
  EXPECT_EQ(clock.Now(At(1250)), atStop + 250 * kMs);
  // Reports of a device still playing its ramp change nothing.
  clock.Taken(frames, kBuffer, At(1260));
  EXPECT_EQ(clock.Now(At(1300)), atStop + 300 * kMs);
}

}  // namespace
}  // namespace platform::sound
