// platform/machine/: the emulated PC: adapter, console, keyboard, retrace and its picture, files, heap, exit path.
//
// The emulated PC as a whole: back to its power-on state.
#pragma once

namespace platform {

// Player, run-time, adapter, console, keyboard, heap, effect mark and current folder as at
// power-on, the music stopped, no front-end (tests use it between cases).
void ResetMachine();

}  // namespace platform
