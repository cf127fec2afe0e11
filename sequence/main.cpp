// The program's entry point: the machine starts, the show runs on it.
#include "platform/host/startup/program.h"
#include "platform/machine/show_marker.h"
#include "sequence/demo.h"

int main(int argc, char** argv) {
  // Before the options, which name the parts.
  platform::DeclareShowParts(DemoParts());
  return platform::RunProgram(argc, argv, RunDemo);
}
