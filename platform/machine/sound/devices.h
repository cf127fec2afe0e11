// platform/machine/sound/: the player's sound devices, their detection and shaping, and where the music goes.
//
// The sound devices the module player can drive, their settings and
// jumpers, and finding the best one the environment announces.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform::sound {

// The menu's automatic detection is no device of its own: it stands for the
// detected one.
enum class Device {
  None,
  PcSpeaker,
  ParallelDac,
  SoundBlaster,
  SoundBlasterPro,
  SoundBlaster16,
  GravisUltrasound,
};

// What the further menu edits. A field a device does not have stays 0.
// For the Ultrasound `irq` is the GF1 interrupt, `dma` the playback channel
// and `highDma` the record channel.
struct DeviceSettings {
  Device device = Device::None;
  uint16_t port = 0;
  uint8_t irq = 0;
  uint8_t dma = 0;
  uint8_t highDma = 0;
};

// The values a device's jumpers allow; an empty list means the device has no
// such setting. Detection accepts only these; the menu offers these.
struct DeviceChoices {
  std::vector<uint16_t> ports;
  std::vector<uint8_t> irqs;
  std::vector<uint8_t> dmas;
  std::vector<uint8_t> highDmas;
};
DeviceChoices ChoicesFor(Device device);

struct Detection {
  DeviceSettings best;
  // One line per variable that was set but unusable, e.g.
  // "BLASTER ignored: interrupt out of range".
  std::vector<std::string> notes;
};

// The best device announced by the values of "BLASTER", "ULTRASND" and "DAC"
// (nullptr when a variable is unset): Ultrasound, then the Sound Blaster the
// type names, then the DAC, else the PC speaker.
Detection DetectDevice(const char* blaster, const char* ultrasnd, const char* dac);
// The menu's starting values for a device when the environment says nothing.
DeviceSettings DefaultSettings(Device device);

}  // namespace platform::sound
