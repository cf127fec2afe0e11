/*
 * Reads the three sound variables, substitutes the machine's own card when none is set, and
 * describes the outcome in one line.
 */
#include "platform/machine/environment.h"

#include <cstdlib>

namespace platform {

SoundEnvironment ReadSoundEnvironment() {
  SoundEnvironment e{std::getenv("BLASTER"), std::getenv("ULTRASND"), std::getenv("DAC"), false};
  // A variable set to an empty string is non-null, so it counts as set and keeps the default out.
  // The pointers refer to the environment's own storage, not to copies.
  if (e.blaster == nullptr && e.ultrasnd == nullptr && e.dac == nullptr) {
    e.blaster = kMachineBlaster;
    e.machineCard = true;
  }
  return e;
}

std::string DescribeSoundEnvironment(const SoundEnvironment& environment) {
  if (environment.machineCard)
    return std::string("BLASTER=") + kMachineBlaster + " is the machine's card (none of the three set)";
  std::string line = "From the environment:";
  const std::pair<const char*, const char*> variables[] = {
      {"BLASTER", environment.blaster}, {"ULTRASND", environment.ultrasnd}, {"DAC", environment.dac}};
  bool first = true;
  for (const auto& [name, value] : variables) {
    if (value == nullptr) continue;
    line += first ? " " : ", ";
    line += std::string(name) + "=" + value;
    first = false;
  }
  return line;
}

}  // namespace platform
