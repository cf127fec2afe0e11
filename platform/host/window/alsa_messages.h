// ALSA's library, which SDL loads for the audio output, writes its own
// errors to stderr: on a computer without a sound card eight lines of its
// configuration's workings come before the program's one line "no sound".
// The program says what matters itself, so those lines are kept quiet.
#pragma once

namespace platform {

// Loads ALSA's library, when there is one, and gives it a handler that
// writes nothing; the library then stays loaded, so that the handler holds
// for each later opening of the audio subsystem. Call before SDL's audio
// starts.
void SilenceAlsaMessages();

}  // namespace platform
