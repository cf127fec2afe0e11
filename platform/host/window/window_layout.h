// Where the 4:3 picture goes: the window's size on a desktop, and the area of
// a drawable that the picture fills.
#pragma once

namespace platform {

// The window is a whole multiple of this 4:3 size.
constexpr int kWindowUnitWidth = 320;
constexpr int kWindowUnitHeight = 240;

// The largest multiple of 320x240 that fits 85% of the usable desktop, and at
// least 2 (640x480).
int WindowScale(int usableWidth, int usableHeight);

struct PictureArea {
  int x, y, width, height;
  bool operator==(const PictureArea&) const = default;
};

// The largest 4:3 area centred in an output of the given size; the rest is
// left as black bars.
PictureArea FitFourByThree(int outputWidth, int outputHeight);

}  // namespace platform
