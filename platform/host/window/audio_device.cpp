#include "platform/host/window/audio_device.h"

#include <chrono>
#include <cstdio>

#include "platform/host/window/alsa_messages.h"
#include "platform/machine/sound/shaping.h"

namespace platform {

namespace {

// About 23 ms at 44100 Hz: short enough to follow the volume, long enough
// that a busy machine does not starve the device.
constexpr Uint16 kDeviceFrames = 1024;
// The longest a stop waits for the ramp to be played: a few device buffers.
constexpr auto kLongestEnding = std::chrono::milliseconds(200);

}  // namespace

void ScaleHeard(int16_t* samples, size_t count, int percent) {
  if (percent >= 100) return;
  for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(samples[i] * percent / 100);
}

void AudioDevice::Callback(void* userdata, Uint8* stream, int length) {
  auto& device = *static_cast<AudioDevice*>(userdata);
  const size_t frames = static_cast<size_t>(length) / 4;
  // What this buffer holds is heard after what the device took before it.
  if (device.clock_ != nullptr)
    device.clock_->Taken(device.framesTaken_, device.latencyFrames_, std::chrono::steady_clock::now());
  device.framesTaken_ += static_cast<int64_t>(frames);
  auto* samples = reinterpret_cast<int16_t*>(stream);
  device.music_->Render(samples, frames);
  ScaleHeard(samples, frames * 2, device.heard_.load(std::memory_order_relaxed));
}

bool AudioDevice::Open(sound::NativeMusic& music) {
  Close();
  Finish();
  noOutput_ = false;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SilenceAlsaMessages();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return WithoutOutput();
  subsystem_ = true;
  SDL_AudioSpec wanted{};
  wanted.freq = sound::kOutputRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 2;
  wanted.samples = kDeviceFrames;
  wanted.callback = Callback;
  wanted.userdata = this;
  SDL_AudioSpec obtained{};
  music_ = &music;
  framesTaken_ = 0;
  // No changes allowed: SDL converts to whatever the hardware takes.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device_ == 0) return WithoutOutput();
  // When SDL asks for a buffer, the one it took before is still being played.
  latencyFrames_ = obtained.samples;
  if (clock_ != nullptr) clock_->MusicStarted(machineTime_ ? machineTime_() : 0, std::chrono::steady_clock::now());
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

bool AudioDevice::WithoutOutput() {
  std::fprintf(stderr, "tessarine: no sound: this computer's audio output cannot be opened (%s)\n", SDL_GetError());
  Close();
  Finish();
  noOutput_ = true;
  if (onNoOutput_) onNoOutput_();
  return true;
}

bool AudioDevice::Close() {
  if (device_ == 0) return false;
  if (clock_ != nullptr) clock_->MusicStopped(std::chrono::steady_clock::now());
  Finish();
  closing_ = std::thread([device = device_, music = music_] {
    const auto deadline = std::chrono::steady_clock::now() + kLongestEnding;
    bool ramped = false;
    while (!(ramped = music->Ended()) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The buffer that holds the ramp's end is played before the device goes.
    if (ramped) std::this_thread::sleep_for(std::chrono::milliseconds(1000 * kDeviceFrames / sound::kOutputRate + 1));
    // Returns once the device's thread has ended.
    SDL_CloseAudioDevice(device);
  });
  device_ = 0;
  return true;
}

void AudioDevice::Finish() {
  if (closing_.joinable()) closing_.join();
  if (device_ == 0 && subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
  if (device_ == 0) music_ = nullptr;
}

}  // namespace platform
