// platform/machine/player/: the module player kit as the show calls it, and its screens.
//
// The module player kit: its banner, the device menu, loading the module and
// playing it in the background.
#pragma once
#include <cstdint>

// 1 makes the player report a missing module, show its loading screen, and
// keep its exit handler installed until the program ends.
extern uint8_t PlayerVerbose;

// Clears the screen, writes the banner in white on red and two empty lines,
// leaves yellow on black as the text attribute.
void PlayerBanner();
// Empties the keyboard buffer; then either reports a missing module, or shows
// the device menu (leaving it ends the program) and loads the module.
void PlayerSetup(const char* fileName, uint8_t forceMenu);
// Installs the exit handler; starts the music if a module was loaded.
void PlayerStart();
// Master volume: the low six bits of the argument's low byte.
void PlayerSetVolume(int16_t volume);
// Stops the device and releases the module, if music is playing.
void PlayerStop();

namespace platform::player {
// The player back to its state before the banner (tests, machine reset).
void ResetPlayer();
}  // namespace platform::player
