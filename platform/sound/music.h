// The module player's sound: the devices it can drive, finding the best one
// the environment announces, and playing a module shaped after that device,
// in the background (a window) or on the virtual timeline (headless).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::sound {

enum class Device {
  Automatic,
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

// Reads a module into memory for the next StartMusic. On failure returns
// false with a one-line reason (empty, truncated, not a module, too large).
bool LoadModule(const uint8_t* data, size_t size, std::string& error);

// Plays the loaded module on the device, looping, until StopMusic. Returns
// false when the device cannot be opened (the sound card failed). Without a
// loaded module, or for Device::None, opens nothing and returns true.
bool StartMusic(const DeviceSettings& settings);
// Master volume on the 0 to 63 scale (values above 63 are taken as 63).
void SetMasterVolume(uint8_t volume);
// Stops the device and its thread and releases the module; safe to repeat.
void StopMusic();

// Headless: no audio device; the music is rendered on the machine's virtual
// timeline (see platform/frontend.h) into a 44100 Hz, 16-bit stereo WAV.
// `wavPath` empty and `videoPath` empty: nothing is written. `videoPath` set
// (with OpenVideo already called): the audio also goes into that video, from
// a temporary WAV when `wavPath` is empty. Returns false when the WAV cannot
// be created.
bool SetHeadlessOutput(const std::string& wavPath, const std::string& videoPath, std::string& error);
// Headless: machine time has reached `time`; renders every sample whose time
// lies before it (silence while no music plays). Music started by StartMusic
// begins at the time reached so far.
void AdvanceMachineTime(int64_t time);
// Headless: completes the WAV header and muxes the video, if any. Returns
// false with a reason when the video could not be written.
bool FinishHeadlessOutput(std::string& error);

// Back to the power-on state: no music, no module, window output (tests).
void ResetSound();

}  // namespace platform::sound
