// Where the module player's music goes: the host plays it (a window's audio
// device, the headless timeline, the page). The player hands it a module
// and the device the user chose; the machine itself makes no sound.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/machine/sound/devices.h"

namespace platform::sound {

class MusicOutput {
 public:
  virtual ~MusicOutput() = default;
  // Keeps the module for the next Start. False with a one-line reason
  // (empty, truncated, not a module, too large).
  virtual bool Load(const uint8_t* data, size_t size, std::string& error) = 0;
  // Plays the loaded module on the device, looping, until Stop. False when
  // the sound card failed; a host that cannot be heard (no audio output) is
  // no such failure. Without a loaded module, or for Device::None, plays
  // nothing and returns true.
  virtual bool Start(const DeviceSettings& settings) = 0;
  // Master volume, 0 to 63.
  virtual void SetVolume(uint8_t volume) = 0;
  // Stops the music and releases the module; safe to repeat.
  virtual void Stop() = 0;
  // Back to power-on: nothing loaded, nothing playing.
  virtual void Reset() { Stop(); }
};

// The host's output; until one is set, modules are checked by their layout
// alone and nothing plays.
void SetMusicOutput(std::unique_ptr<MusicOutput> output);
MusicOutput& Music();

}  // namespace platform::sound
