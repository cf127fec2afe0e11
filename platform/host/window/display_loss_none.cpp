#include "platform/host/window/display_loss.h"

namespace platform {

// No X display here: SDL reports a lost window as an event of its own.
void EndPromptlyOnLostDisplay() {}

}  // namespace platform
