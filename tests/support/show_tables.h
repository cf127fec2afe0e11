// The show's parts and the sound devices as their own tables give them
// (kShow in sequence/demo.cpp, kDeviceTable in platform/machine/sound/
// devices.h), for the tests that expect them in a message, a page or a
// list: a part or a device added to its table is added here too.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/startup/device_answer.h"
#include "platform/machine/show_marker.h"
#include "platform/machine/sound/devices.h"
#include "sequence/demo.h"

namespace testing_support {

// The names in the table's order.
inline std::vector<std::string> PartNames() {
  std::vector<std::string> names;
  for (const platform::ShowPart& part : DemoParts()) names.emplace_back(part.name);
  return names;
}

// The retraces the table declares from the part `first` to the show's end,
// both included; 0 for a name that is none.
inline int64_t RetracesFrom(std::string_view first) {
  int64_t retraces = 0;
  bool counting = false;
  for (const platform::ShowPart& part : DemoParts()) {
    counting |= first == part.name;
    if (counting) retraces += part.retraces;
  }
  return retraces;
}

// The devices' names in the menu's order, without the automatic detection.
inline std::vector<std::string> DeviceNames() {
  std::vector<std::string> names;
  for (const platform::sound::DeviceRow& row : platform::sound::DeviceTable()) names.emplace_back(row.name);
  return names;
}

// "a, b, c", as the program's messages list names.
inline std::string Listed(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return list;
}

// What --device takes, as its messages give it: the automatic detection, then the devices.
inline std::string DeviceChoices() { return std::string(platform::kAutomaticDetection) + ", " + Listed(DeviceNames()); }

}  // namespace testing_support
