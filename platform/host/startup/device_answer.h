// --device: the host answers the player's device menu as its user would.
// The menu is shown for a moment, then the device's entry is typed; when a
// card's settings menu follows, Enter takes the values the environment
// announced. A key the user presses meanwhile hands the menu back.
#pragma once
#include <memory>
#include <string_view>

#include "platform/machine/frontend.h"

namespace platform {

// The name --device takes for the menu's first entry, the automatic
// detection: the device the environment announces, with its values.
constexpr std::string_view kAutomaticDetection = "auto";

// How long the menu is shown before it is answered: one second of machine time.
constexpr int64_t kDeviceMenuShownFor = 1000 * kUnitsPerMillisecond;

// `frontEnd`, answering the menu with the device of this name (a name of
// the device table, or kAutomaticDetection). The rest of the show's key
// waits are its own.
std::unique_ptr<FrontEnd> WithDeviceAnswer(std::unique_ptr<FrontEnd> frontEnd, std::string_view device);

}  // namespace platform
