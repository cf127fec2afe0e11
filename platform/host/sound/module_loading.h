// What the player checks in a module file before handing it to the mixer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/machine/sound/module_layout.h"

namespace platform::sound {

// True when the file may be given to the mixer; otherwise a one-line reason:
// empty, too large, too short, truncated (a ProTracker file shorter than its
// patterns and samples), or not a module.
bool CheckModuleFile(const uint8_t* data, size_t size, std::string& error);

}  // namespace platform::sound
