// platform/host/startup/: the command line, the data folder, the choice of host, the show's run and its exit status.
//
// Start-up and end of the program: the command line, the host, the data
// folder, the show, and the status the program leaves with.
#pragma once

namespace platform {

// Sets the machine up, runs the show, ends it through the exit handlers and
// writes the last text screen to stdout. Returns the exit status.
int RunProgram(int argc, char** argv, void (*show)());

}  // namespace platform
