// sequence/: the show from its start to its end, and the program's entry point.
//
// The show from start to end: the module player's screens, the intro, the
// nine effects, the fade and the end screen.
#pragma once

// Runs once and ends the program itself (exit status 0).
void RunDemo();
