// The statuses the program ends with besides the show's own (0, or the
// run-time error's number). Each is decided in one place: 64 by Refused and
// 74 by WithOutputLost (startup/program.cpp), 70 where the show's run catches
// a fault, 1 where the front-end cannot open and where its display is lost
// (window/display_loss.cpp, the one way out that cannot return to the show),
// 128 + n by SignalStatus for a signal and for Ctrl+C in the window; every
// other end goes through the run-time's Halt and FinishProgram.
#pragma once

namespace platform {

// The front-end could not be opened (no window where one was asked for), or
// its display went away during the show.
constexpr int kExitNoFrontEnd = 1;
// A command line the program cannot use.
constexpr int kExitUsage = 64;
// A fault of the program itself, not of the show or its files.
constexpr int kExitInternal = 70;
// An output (the capture, its sound, the video, the last screen on stdout)
// could not be written whole, and the show itself ended well.
constexpr int kExitOutputLost = 74;
// Ended by a signal: 128 + its number, as a shell reports it.
constexpr int kExitSignalBase = 128;
constexpr int SignalStatus(int signal) { return kExitSignalBase + signal; }

}  // namespace platform
