// The emulated PC's environment as its programs read it. A DOS set-up with a
// sound card announced the card in its environment; this machine has a
// Sound Blaster 16, announced the same way unless the user says otherwise.
#pragma once
#include <string>

namespace platform {

// What the machine announces when none of BLASTER, ULTRASND and DAC is set.
inline constexpr const char* kMachineBlaster = "A220 I7 D1 H5 T6";

// The three sound variables as the machine's programs see them (nullptr:
// unset). Any of them set in the host's environment, even empty, passes all
// three through as they are; none set gives the machine's own card.
struct SoundEnvironment {
  const char* blaster = nullptr;
  const char* ultrasnd = nullptr;
  const char* dac = nullptr;
  bool machineCard = false;  // none was set: BLASTER is the machine's
};
SoundEnvironment ReadSoundEnvironment();

// One line that says where the values came from, for the device menu.
std::string DescribeSoundEnvironment(const SoundEnvironment& environment);

}  // namespace platform
