// tessarine.com, the command prompt's twin of tessarine.exe (Windows): a
// program of the console subsystem, which cmd and PowerShell wait for and
// whose status they report, and which cmd finds first when `tessarine` is
// typed (.com comes before .exe in PATHEXT). It runs tessarine.exe beside it
// with the same arguments, on the same console and standard handles, and
// ends with its status; the program itself stays one of the window
// subsystem, so that a double-click opens no console.
#include <cstdio>
#include <string>

#include "platform/host/exit_status.h"
#include "platform/os/system.h"

int main() {
  int status = 0;
  std::string error;
  if (platform::os::RunBesideAndWait("tessarine.exe", status, error)) return status;
  std::fprintf(stderr, "tessarine: %s\n", error.c_str());
  return platform::kExitInternal;
}
