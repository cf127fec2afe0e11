// The module player's sound: one module, one device, played from the audio
// device's own thread in a window, or on the virtual timeline when headless.
#include "platform/host/sound/music.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <libopenmpt/libopenmpt.hpp>
#include <memory>
#include <ostream>

#include "platform/machine/frontend.h"
#include "platform/host/sound/module_loading.h"
#include "platform/host/sound/module_stream.h"
#include "platform/machine/sound/shaping.h"
#include "platform/host/headless/video_writer.h"
#include "platform/host/headless/wav_writer.h"

namespace platform::sound {

namespace {

// About 23 ms at 44100 Hz: short enough to follow the volume, long enough
// that a busy machine does not starve the device.
constexpr Uint16 kDeviceFrames = 1024;
constexpr size_t kHeadlessChunkFrames = 4096;

struct Sound {
  std::unique_ptr<openmpt::module> loaded;
  std::unique_ptr<ModuleStream> playing;
  int volume = 63;
  SDL_AudioDeviceID device = 0;
  bool audioSubsystem = false;
  bool cleanupRegistered = false;

  bool headless = false;
  WavWriter wav;
  std::string temporaryWav;  // the video's sound when no WAV was asked for
  std::string wavPath;
  int64_t framesWritten = 0;
  int16_t chunk[kHeadlessChunkFrames * 2] = {};
};

Sound& State() {
  static Sound sound;
  return sound;
}

void AudioCallback(void* userdata, Uint8* stream, int length) {
  static_cast<ModuleStream*>(userdata)->Render(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(length) / 4);
}

// Whatever way the program ends, nothing plays after it.
void StopAtExit() { StopMusic(); }

bool OpenDevice(Sound& s) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  s.audioSubsystem = true;
  SDL_AudioSpec wanted{};
  wanted.freq = kOutputRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 2;
  wanted.samples = kDeviceFrames;
  wanted.callback = AudioCallback;
  wanted.userdata = s.playing.get();
  SDL_AudioSpec obtained{};
  // No changes allowed: SDL converts to whatever the hardware takes.
  s.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (s.device == 0) return false;
  SDL_PauseAudioDevice(s.device, 0);
  return true;
}

// Frames of the WAV whose time lies before machine time `time`, exactly:
// ceil(time * 44100 / units per second).
int64_t FramesBefore(int64_t time) {
  if (time <= 0) return 0;
  constexpr __int128 kUnitsPerSecond = 1000 * static_cast<__int128>(kUnitsPerMillisecond);
  const __int128 scaled = static_cast<__int128>(time) * kOutputRate;
  return static_cast<int64_t>((scaled + kUnitsPerSecond - 1) / kUnitsPerSecond);
}

// The mixer's remarks are not the player's to show. The module keeps writing
// to its log for as long as it lives, so the log outlives every module.
std::ostream& QuietLog() {
  static std::ostream* const quiet = new std::ostream(nullptr);
  return *quiet;
}

}  // namespace

bool LoadModule(const uint8_t* data, size_t size, std::string& error) {
  Sound& s = State();
  s.loaded.reset();
  if (!CheckModuleFile(data, size, error)) return false;
  try {
    s.loaded = std::make_unique<openmpt::module>(data, size, QuietLog());
  } catch (const std::exception&) {
    error = "the file is not a module";
    return false;
  }
  return true;
}

bool StartMusic(const DeviceSettings& settings) {
  Sound& s = State();
  if (s.playing) return true;
  Device device = settings.device;
  if (device == Device::Automatic) {
    device = DetectDevice(std::getenv("BLASTER"), std::getenv("ULTRASND"), std::getenv("DAC")).best.device;
  }
  if (!s.loaded) return true;
  if (device == Device::None) {
    s.loaded.reset();
    return true;
  }
  s.playing = std::make_unique<ModuleStream>(std::move(s.loaded), ShapeOf(device));
  s.playing->SetVolume(s.volume);
  if (s.headless) return true;
  if (!s.cleanupRegistered) {
    std::atexit(StopAtExit);
    s.cleanupRegistered = true;
  }
  if (!OpenDevice(s)) {
    StopMusic();
    return false;
  }
  return true;
}

void SetMasterVolume(uint8_t volume) {
  Sound& s = State();
  s.volume = volume > 63 ? 63 : volume;
  if (s.playing) s.playing->SetVolume(s.volume);
}

void StopMusic() {
  Sound& s = State();
  if (s.device != 0) {
    // Returns once the device's thread has ended.
    SDL_CloseAudioDevice(s.device);
    s.device = 0;
  }
  if (s.audioSubsystem) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    s.audioSubsystem = false;
  }
  s.playing.reset();
  s.loaded.reset();
}

bool SetHeadlessOutput(const std::string& wavPath, const std::string& videoPath, std::string& error) {
  Sound& s = State();
  s.headless = true;
  s.framesWritten = 0;
  s.temporaryWav.clear();
  s.wavPath = wavPath;
  if (s.wavPath.empty() && !videoPath.empty()) {
    s.temporaryWav = videoPath + ".sound.wav";
    s.wavPath = s.temporaryWav;
  }
  if (s.wavPath.empty()) return true;
  return s.wav.Open(s.wavPath, error);
}

void AdvanceMachineTime(int64_t time) {
  Sound& s = State();
  if (!s.headless || !s.wav.IsOpen()) return;
  const int64_t target = FramesBefore(time);
  while (s.framesWritten < target) {
    const size_t frames = static_cast<size_t>(std::min<int64_t>(target - s.framesWritten, kHeadlessChunkFrames));
    if (s.playing) {
      s.playing->Render(s.chunk, frames);
    } else {
      std::memset(s.chunk, 0, frames * 4);
    }
    s.wav.Write(s.chunk, frames);
    s.framesWritten += static_cast<int64_t>(frames);
  }
}

bool FinishHeadlessOutput(std::string& error) {
  Sound& s = State();
  bool ok = true;
  if (s.wav.IsOpen() && !s.wav.Finish()) {
    error = "cannot write " + s.wavPath;
    ok = false;
  }
  if (VideoIsOpen()) {
    std::string videoError;
    if (!CloseVideo(s.wavPath, videoError)) {
      if (ok) error = videoError;
      ok = false;
    }
  }
  if (!s.temporaryWav.empty()) std::remove(s.temporaryWav.c_str());
  s.temporaryWav.clear();
  return ok;
}

void ResetSound() {
  StopMusic();
  Sound& s = State();
  std::string ignored;
  if (s.headless) FinishHeadlessOutput(ignored);
  s.headless = false;
  s.volume = 63;
  s.framesWritten = 0;
  s.wavPath.clear();
}

}  // namespace platform::sound

namespace platform::sound {
namespace {

class NativeMusic final : public MusicOutput {
 public:
  bool Load(const uint8_t* data, size_t size, std::string& error) override { return LoadModule(data, size, error); }
  bool Start(const DeviceSettings& settings) override { return StartMusic(settings); }
  void SetVolume(uint8_t volume) override { SetMasterVolume(volume); }
  void Stop() override { StopMusic(); }
  void Reset() override { ResetSound(); }
};

}  // namespace

std::unique_ptr<MusicOutput> MakeNativeMusic() { return std::make_unique<NativeMusic>(); }

}  // namespace platform::sound
