// platform/host/sound/: the music through libopenmpt, as this computer plays it.
//
// The module player's music on this computer: a module played through
// libopenmpt, shaped after the chosen device, rendered on request. Who asks
// for it (a window's audio device, the headless timeline) is the host's
// business: it knows nothing of devices, files or time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/machine/sound/music_output.h"

namespace openmpt {
class module;
}

namespace platform::sound {

class ModuleStream;
class NativeMusic;

// Where the music is heard: something that asks NativeMusic::Render for
// samples while the music plays.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // The music starts: from now on `music.Render` is asked for every frame the
  // output needs. False when the sound card failed; a host without an audio
  // output is no such failure, and its sink tells of it and returns true.
  virtual bool Open(NativeMusic& music) = 0;
  // The music is stopping: takes what is left of it (the short ramp to
  // silence, until music.Ended()). Returns once Render is no longer called,
  // or true at once when it lets the ramp play on meanwhile: then Render may
  // be called until Finish returns.
  virtual bool Close() = 0;
  // Returns once a Close that returned true has ended.
  virtual void Finish() {}
};

class NativeMusic final : public MusicOutput {
 public:
  NativeMusic();
  ~NativeMusic() override;
  NativeMusic(const NativeMusic&) = delete;
  NativeMusic& operator=(const NativeMusic&) = delete;

  // Heard through `sink` from the next Start on; nullptr: heard nowhere.
  // Music playing through another sink is stopped first.
  void SetSink(AudioSink* sink);
  // False: the devices are heard without their cards' output stages, from
  // the next Start on.
  void SetCardFilter(bool on) { cardFilter_ = on; }

  // Reads a module into memory for the next Start. On failure returns false
  // with a one-line reason (empty, truncated, not a module, too large).
  bool Load(const uint8_t* data, size_t size, std::string& error) override;
  // Plays the loaded module on the device, looping, until Stop. False when
  // the sink says the card failed. Without a loaded module, or for
  // Device::None, opens nothing and returns true.
  bool Start(const DeviceSettings& settings) override;
  // Master volume on the 0 to 63 scale (values above 63 are taken as 63).
  void SetVolume(uint8_t volume) override;
  // Ramps the music to silence, closes the sink and releases the module;
  // safe to repeat.
  void Stop() override;
  // Back to power-on: no music, no module, full volume.
  void Reset() override;

  // `frames` interleaved stereo frames at kOutputRate of the music as it
  // plays now; silence once it has ended. Allocates nothing and takes no
  // lock: the audio device's thread calls it, between the sink's Open and Close.
  void Render(int16_t* stereo, size_t frames);
  // True once a stopping music has ramped down to silence.
  bool Ended() const;

 private:
  std::unique_ptr<openmpt::module> loaded_;
  std::unique_ptr<ModuleStream> playing_;
  // Waits for a sink that lets the ramp play on, then lets the stream go.
  void FinishClosing();

  int volume_ = 63;
  AudioSink* sink_ = nullptr;
  bool sinkOpen_ = false;
  bool sinkClosing_ = false;  // the sink may still render the ended stream
  bool cardFilter_ = true;
};

}  // namespace platform::sound
