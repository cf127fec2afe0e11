// What can be told of a module file from its size and its ProTracker layout
// alone, before any mixer looks at it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::sound {

// Larger files are not music for this player.
constexpr size_t kLargestModule = 16u << 20;

// False with a one-line reason for a file that is empty, too large, or a
// ProTracker file shorter than its patterns and samples.
bool CheckModuleLayout(const uint8_t* data, size_t size, std::string& error);

}  // namespace platform::sound
