// sequence/: the show from its start to its end, and the program's entry point.
//
// The show from start to end: the module player's screens, the intro, the
// nine effects, the fade and the end screen.
#pragma once
#include <span>

#include "platform/machine/show_marker.h"

// Runs once and ends the program itself (exit status 0). Marks each of its
// parts on the machine as it begins.
void RunDemo();
// Its parts in their order, for the machine to be told before the show runs.
std::span<const platform::ShowPart> DemoParts();
