// The window's audio device (SDL): it asks the music for samples from its
// own thread while the music plays, and tells the show's clock what it took.
#pragma once
#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>

#include "platform/host/sound/music.h"
#include "platform/host/sound/sound_clock.h"

namespace platform {

class AudioDevice final : public sound::AudioSink {
 public:
  // `clock`, when given, follows the music this device plays, which starts
  // at the machine time `machineTime` gives at Open.
  explicit AudioDevice(sound::SoundClock* clock = nullptr, std::function<int64_t()> machineTime = {})
      : clock_(clock), machineTime_(std::move(machineTime)) {}
  ~AudioDevice() override {
    Close();
    Finish();
  }
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // Opens the system's default output at 44100 Hz, 16-bit stereo. A host
  // without one (no sound server, no device) is no failure of the card: one
  // line on stderr names SDL's reason, the music is heard nowhere, and the
  // show goes on.
  bool Open(sound::NativeMusic& music) override;
  // The last Open found no output; `onNoOutput` is told when that happens.
  bool NoOutput() const { return noOutput_; }
  void OnNoOutput(std::function<void()> onNoOutput) { onNoOutput_ = std::move(onNoOutput); }
  // Returns at once: the ramp to silence plays on, and the device and its
  // thread are closed on a thread of their own, so that no picture waits.
  bool Close() override;
  // Returns once the device is closed.
  void Finish() override;
  // Holds the device (and with it the music, which renders as it asks) or lets it go on.
  void Pause(bool paused) {
    if (device_ != 0) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
  }
  // How loud the music is heard, in percent (0 to 100; 0: silent). The music
  // plays on as before: only what reaches the output is scaled.
  void SetHeard(int percent) { heard_.store(percent < 0 ? 0 : percent > 100 ? 100 : percent); }

 private:
  static void Callback(void* userdata, Uint8* stream, int length);
  // Tells of the missing output and leaves the music heard nowhere.
  bool WithoutOutput();

  sound::SoundClock* const clock_;
  const std::function<int64_t()> machineTime_;
  sound::NativeMusic* music_ = nullptr;
  SDL_AudioDeviceID device_ = 0;
  // The device's thread alone: frames taken since the music started, and
  // those SDL holds beyond the buffer it asks for.
  int64_t framesTaken_ = 0;
  int64_t latencyFrames_ = 0;
  std::thread closing_;
  bool subsystem_ = false;
  bool noOutput_ = false;
  std::function<void()> onNoOutput_;
  std::atomic<int> heard_{100};  // read by the device's thread
};

// Scales `count` samples to `percent` of themselves (towards zero), as the
// device does what it is given to play.
void ScaleHeard(int16_t* samples, size_t count, int percent);

}  // namespace platform
