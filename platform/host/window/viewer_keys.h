// The viewer's own keys: pause, sound, fullscreen, screenshots, volume. One
// table for the window and the page (platform/host/viewer_keys.json, compiled
// in), which also writes the manual page's list; the show never sees them.
#pragma once
#include <array>
#include <span>
#include <string_view>

namespace platform {

enum class ViewerAction { kPause, kMute, kFullscreen, kScreenshot, kRawScreenshot, kVolumeUp, kVolumeDown };

struct ViewerKeyRow {
  ViewerAction action;
  std::string_view name;    // as the table and the page call it: "rawScreenshot"
  std::string_view does;    // after the key's name in a sentence: "toggles fullscreen"
  std::string_view detail;  // more, for the manual; may be empty
  bool repeats;             // a held key acts again as the keyboard repeats it
  // The key names ("P", "Shift+F12", "Alt+Enter", "+"); the empty ones after the last are none.
  std::array<std::string_view, 4> window, page;
};

// The table's rows, in its order.
std::span<const ViewerKeyRow> ViewerKeyRows();
// The volume keys' step, in percent of the full volume.
int ViewerVolumeStep();

}  // namespace platform
