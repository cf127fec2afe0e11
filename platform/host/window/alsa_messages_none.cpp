#include "platform/host/window/alsa_messages.h"

namespace platform {

// No ALSA here: the system's audio says nothing on stderr.
void SilenceAlsaMessages() {}

}  // namespace platform
