#include "platform/host/window/display_loss.h"

#include <X11/Xlib.h>

#include <cstdlib>

#include "platform/host/exit_status.h"
#include "platform/os/system.h"

namespace platform {
namespace {

// Xlib calls it on the thread whose request found the connection gone, with
// its own locks held: nothing of the program's state is safe to touch, and
// it must not return. Only the process's end is left.
int OnLostConnection(Display*) {
  static constexpr char kLine[] = "tessarine: the display went away (its X connection broke); the show ends\n";
  [[maybe_unused]] const long ignored = os::Write(2, kLine, sizeof kLine - 1);
  std::_Exit(kExitNoFrontEnd);
}

}  // namespace

void EndPromptlyOnLostDisplay() { XSetIOErrorHandler(OnLostConnection); }

}  // namespace platform
