#include "platform/host/window/display_loss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstring>

#include "platform/host/exit_status.h"

namespace platform {
namespace {

// Xlib calls it on the thread whose request found the connection gone, with
// its own locks held: nothing of the program's state is safe to touch, and
// it must not return. Only the process's end is left.
int OnLostConnection(Display*) {
  static constexpr char kLine[] = "tessarine: the display went away (its X connection broke); the show ends\n";
  [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, kLine, sizeof kLine - 1);
  _exit(kExitNoFrontEnd);
}

}  // namespace

void EndPromptlyOnLostDisplay() { XSetIOErrorHandler(OnLostConnection); }

}  // namespace platform
