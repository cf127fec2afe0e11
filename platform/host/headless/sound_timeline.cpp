#include "platform/host/headless/sound_timeline.h"

#include <algorithm>
#include <cstring>

#include "platform/machine/frontend.h"
#include "platform/machine/sound/device_chain.h"
#include "platform/machine/sound/shaping.h"

namespace platform {

namespace {

// Frames of the WAV whose time lies before machine time `time`, exactly:
// ceil(time * 44100 / units per second).
int64_t FramesBefore(int64_t time) {
  if (time <= 0) return 0;
  constexpr __int128 kUnitsPerSecond = 1000 * static_cast<__int128>(kUnitsPerMillisecond);
  // Rounds up because frame 0 lies at time 0: one millisecond is 44.1 frames, so frames 0 to 44
  // lie before it, 45 in all. 128 bits keep the product from overflowing.
  const __int128 scaled = static_cast<__int128>(time) * sound::kOutputRate;
  return static_cast<int64_t>((scaled + kUnitsPerSecond - 1) / kUnitsPerSecond);
}

}  // namespace

bool SoundTimeline::Open(sound::NativeMusic& music) {
  music_ = &music;
  return true;
}

bool SoundTimeline::Close() {
  if (music_ != nullptr && sink_ != nullptr) {
    // In steps of the ramp's length: what is kept ends with the ramp.
    constexpr size_t kStep = sound::DeviceChain::kRampFrames;
    while (!music_->Ended()) {
      const size_t at = ending_.size();
      ending_.resize(at + 2 * kStep);
      music_->Render(ending_.data() + at, kStep);
    }
  }
  music_ = nullptr;
  return false;
}

void SoundTimeline::Advance(int64_t time) {
  if (sink_ == nullptr || !sink_->Wanted()) return;
  const int64_t target = FramesBefore(time);
  // Working from the total written keeps the rounding from adding up over many calls.
  if (target > framesWritten_) Write(target - framesWritten_);
}

void SoundTimeline::Drain() {
  if (sink_ == nullptr || !sink_->Wanted()) return;
  const int64_t left = static_cast<int64_t>((ending_.size() - endingAt_) / 2);
  if (left > 0) Write(left);
}

void SoundTimeline::Write(int64_t frames) {
  while (frames > 0) {
    size_t now = static_cast<size_t>(std::min<int64_t>(frames, kChunkFrames));
    if (endingAt_ < ending_.size()) {
      // A pass stops at the ramp's end: with 1000 frames kept and 5000 asked for, it writes 1000,
      // and the next pass writes the other 4000.
      now = std::min(now, (ending_.size() - endingAt_) / 2);
      sink_->Write(ending_.data() + endingAt_, now);
      endingAt_ += 2 * now;
      if (endingAt_ == ending_.size()) {
        ending_.clear();
        endingAt_ = 0;
      }
    } else {
      if (music_ != nullptr) {
        music_->Render(chunk_, now);
      } else {
        std::memset(chunk_, 0, now * 4);
      }
      sink_->Write(chunk_, now);
    }
    framesWritten_ += static_cast<int64_t>(now);
    frames -= static_cast<int64_t>(now);
  }
}

}  // namespace platform
