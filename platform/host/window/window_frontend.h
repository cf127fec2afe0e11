// platform/host/window/: the SDL window: its front-end, presenters, layout and keys.
//
// The window front-end: the machine's picture in a resizable 4:3 window.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/frontend.h"
#include "platform/host/options.h"
#include "platform/host/sound/music.h"

namespace platform {

// Opens the window; on failure returns nothing and says why in `error`.
// `music`, when given, is heard on the window's audio device; it must
// outlive the front-end.
std::unique_ptr<FrontEnd> MakeWindowFrontEnd(const WindowSettings& settings, std::string& error,
                                             sound::NativeMusic* music = nullptr);

// The window's pixels as the last retrace showed them: RGB triples, row by
// row, at the window's drawable size.
struct WindowPixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};
// Nothing when `frontEnd` is not a window or the read fails.
std::optional<WindowPixels> ReadWindowPixels(FrontEnd& frontEnd);

// The window's title: "tessarine", with "(paused)", "(muted)" and the last
// screenshot's or volume key's notice.
std::string WindowTitle(FrontEnd& frontEnd);

// The retrace whose picture the window presented last (-1 before any), and
// where the show's clock stands now.
int64_t PresentedRetrace(FrontEnd& frontEnd);
int64_t ShowClockTime(FrontEnd& frontEnd);

// Resizes the window as its user would by dragging its border; returns once
// the window has taken the new size (false when it did not within a second).
bool ResizeWindow(FrontEnd& frontEnd, int width, int height);

}  // namespace platform
