// The music the tests hear by default: the native output on the window's
// audio device, as the program in a window has it.
#pragma once

namespace testing_support {

// Installs it (again, after a test that put another output in its place).
void InstallNativeMusic();

}  // namespace testing_support
