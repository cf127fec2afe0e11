// The player's own screens: banner, device menus, loading status lines.
#pragma once
#include <string>
#include <vector>

#include "platform/machine/sound/devices.h"

namespace platform::player {

inline constexpr const char* kBannerText = " Kestrel Module Player 2.41  -  (c) 1995 Kestrel Sound Labs ";
inline constexpr const char* kLeaveNotice = "Kestrel Module Player: left by request.";
inline constexpr const char* kSoundCardNotice = "Kestrel Module Player: the sound card failed to initialise.";

// Banner in white on red, two empty lines, yellow on black left in force.
void WriteBanner();

// What the user chose in the device menu; `leave` when the program must end.
struct DeviceChoice {
  bool leave = false;
  sound::DeviceSettings settings;
};

// The device menu, then the further menu of port, interrupt and DMA for the
// devices that have them. `announced` holds what each environment variable
// announces; a device of the same family starts from those values.
// `origin` says where the values came from.
DeviceChoice RunDeviceMenu(const sound::Detection& detected, const std::vector<sound::DeviceSettings>& announced,
                           const std::string& origin);

// Which of the menus waits for a key now, for a host that answers them.
enum class MenuWaiting { None, Devices, Settings };
MenuWaiting WaitingMenu();

// A device's name as the menus and status lines give it.
std::string DeviceName(sound::Device device);
// "Sound Blaster 16 at 220h, interrupt 5, DMA 1/5" and the like.
std::string DescribeSettings(const sound::DeviceSettings& settings);

// Writes a status line on one of the bottom rows (0 = row 22 .. 2 = row 24).
void WriteStatusLine(int line, const std::string& text);

}  // namespace platform::player
