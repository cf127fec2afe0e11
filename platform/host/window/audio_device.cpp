#include "platform/host/window/audio_device.h"

#include <chrono>
#include <cstdio>
#include <thread>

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
  auto* device = static_cast<AudioDevice*>(userdata);
  auto* samples = reinterpret_cast<int16_t*>(stream);
  device->music_->Render(samples, static_cast<size_t>(length) / 4);
  ScaleHeard(samples, static_cast<size_t>(length) / 2, device->heard_.load(std::memory_order_relaxed));
}

bool AudioDevice::Open(sound::NativeMusic& music) {
  Close();
  noOutput_ = false;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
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
  // No changes allowed: SDL converts to whatever the hardware takes.
  // Before the device's thread can ask for it (the device opens paused).
  music_ = &music;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device_ == 0) return WithoutOutput();
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

bool AudioDevice::WithoutOutput() {
  std::fprintf(stderr, "tessarine: no sound: this computer's audio output cannot be opened (%s)\n", SDL_GetError());
  Close();
  noOutput_ = true;
  if (onNoOutput_) onNoOutput_();
  return true;
}

void AudioDevice::Close() {
  if (device_ != 0) {
    const auto deadline = std::chrono::steady_clock::now() + kLongestEnding;
    bool ramped = false;
    while (music_ != nullptr && !(ramped = music_->Ended()) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The buffer that holds the ramp's end is played before the device goes.
    if (ramped) std::this_thread::sleep_for(std::chrono::milliseconds(1000 * kDeviceFrames / sound::kOutputRate + 1));
    // Returns once the device's thread has ended.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  subsystem_ = false;
  music_ = nullptr;
}

}  // namespace platform
