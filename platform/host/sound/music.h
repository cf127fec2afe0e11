// platform/host/sound/: the music through libopenmpt, as this computer plays it.
//
// The module player's music on this computer: a module played through
// libopenmpt, shaped after the chosen device, in the background (a window's
// audio device) or on the virtual timeline (headless).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <memory>

#include "platform/machine/sound/music_output.h"

namespace platform::sound {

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

// The functions above as the machine's music output.
std::unique_ptr<MusicOutput> MakeNativeMusic();

}  // namespace platform::sound
