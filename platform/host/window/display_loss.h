// A window whose display goes away: the X library's default is exit(), whose
// clean-up then talks to the dead connection for ever. The program ends at
// once instead, with one line and the status for a lost front-end.
#pragma once

namespace platform {

// Takes over the X library's handler for a broken connection; call once the
// X11 video driver is up.
void EndPromptlyOnLostDisplay();

}  // namespace platform
