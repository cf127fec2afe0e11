#include "platform/host/startup/program.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "platform/host/exit_status.h"
#include "platform/host/host.h"
#include "platform/host/startup/command_line.h"
#include "platform/host/startup/cpu_stats.h"
#include "platform/host/picture/cp437.h"
#include "platform/machine/console.h"
#include "platform/machine/frontend.h"
#include "platform/machine/heap.h"
#include "platform/machine/machine.h"
#include "platform/machine/runtime.h"
#include "platform/machine/sound/music_output.h"

namespace platform {
namespace {

void OnSignal(int signal) { RequestStop(kExitSignalBase + signal); }

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int RunProgram(int argc, char** argv, void (*show)()) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    }
  }
  std::string error;
  const std::optional<Options> options = ParseOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "tessarine: %s\n%s", error.c_str(), UsageText().c_str());
    return kExitUsage;
  }
  const Options& current = *options;
  if (!current.dataDir.empty() && chdir(current.dataDir.c_str()) != 0) {
    std::fprintf(stderr, "tessarine: cannot use the data folder %s: %s\n", current.dataDir.c_str(),
                 std::strerror(errno));
    return kExitUsage;
  }

  ResetMachine();
  if (current.heapBytes != 0) SetHeapSize(current.heapBytes);
  Host host = MakeHost(current, error);
  std::unique_ptr<FrontEnd> frontEnd = std::move(host.frontEnd);
  if (!frontEnd) {
    std::fprintf(stderr, "tessarine: %s\n", error.c_str());
    // Headless, only an option's value can stand in the way (a key name, a folder, a file).
    if (current.headless) return kExitUsage;
    std::fputs("tessarine: --headless runs the show without a window\n", stderr);
    return kExitNoFrontEnd;
  }
  if (current.stats) frontEnd = WithCpuStats(std::move(frontEnd), current.statsAfterSeconds);
  sound::SetMusicOutput(std::move(host.music));
  SetFrontEnd(std::move(frontEnd));
  InstallSignalHandlers();

  int status = 0;
  try {
    show();
    Halt(0);
  } catch (const ProgramExit&) {
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessarine: internal error: %s\n", e.what());
    CurrentExit().exitCode = kExitInternal;
  }
  status = FinishProgram();
  sound::Music().Stop();
  // A lost output makes a good end a failure; the show's own failure stands.
  if (!CurrentFrontEnd()->Shutdown() && status == 0) status = kExitOutputLost;
  // The last text screen stays on the terminal, as on a DOS screen when the prompt returns.
  const std::string screen = TextScreenUtf8(Text().cells, true);
  std::fwrite(screen.data(), 1, screen.size(), stdout);
  std::fflush(stdout);
  // The front-end goes first: it may still hold on to the music.
  SetFrontEnd(nullptr);
  sound::SetMusicOutput(nullptr);
  return status;
}

}  // namespace platform
