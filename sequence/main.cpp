// The program's entry point: the machine starts, the show runs on it.
#include "platform/host/startup/program.h"
#include "sequence/demo.h"

int main(int argc, char** argv) { return platform::RunProgram(argc, argv, RunDemo); }
