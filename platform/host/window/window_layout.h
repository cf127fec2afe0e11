// Where the 4:3 picture goes: the window's size on a desktop, and the area of
// a drawable that the picture fills.
#pragma once
#include "platform/host/picture/scale_mode.h"

namespace platform {

// The window is a whole multiple of this 4:3 size.
constexpr int kWindowUnitWidth = 320;
constexpr int kWindowUnitHeight = 240;

// The largest multiple of 320x240 that fits 85% of the usable desktop, and at
// least 2 (640x480).
int WindowScale(int usableWidth, int usableHeight);

struct WindowSize {
  int width, height;
  bool operator==(const WindowSize&) const = default;
};
// A window asked to be width x height in a room of roomWidth x roomHeight
// (the desktop's usable area less the window manager's frame): as asked where
// it fits; else a whole multiple of 320x240 becomes the largest multiple that
// fits, any other size the largest of its own shape. Never below 320x240.
WindowSize FitWindow(int width, int height, int roomWidth, int roomHeight);

struct PictureArea {
  int x, y, width, height;
  bool operator==(const PictureArea&) const = default;
};

// The largest 4:3 area centred in an output of the given size; the rest is
// left as black bars.
PictureArea FitFourByThree(int outputWidth, int outputHeight);

// The area a mode draws the picture in: the 4:3 area, except integer mode's,
// which is the whole output: its whole multiples are sought in all of it (a
// window wider than 4:3 may hold a larger one than its 4:3 area does).
PictureArea PictureAreaFor(ScaleMode mode, int outputWidth, int outputHeight);

// Where the picture itself is in the output, without bars: a sourceWidth x
// sourceHeight picture as the scaler places it in the mode's area.
PictureArea ShownPicture(ScaleMode mode, int sourceWidth, int sourceHeight, int outputWidth, int outputHeight);

}  // namespace platform
