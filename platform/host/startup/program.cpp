#include "platform/host/startup/program.h"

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
#include "platform/host/startup/data_folder.h"
#include "platform/host/picture/cp437.h"
#include "platform/machine/console.h"
#include "platform/machine/files.h"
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
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("tessarine %s\nbuilt with %s\n", TESSARINE_VERSION, BuiltWith().c_str());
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
  const std::optional<DataFolder> data = ChooseDataFolder(current.dataDir, PlacesOfThisRun(), ProbeFolder, error);
  if (!data) {
    std::fprintf(stderr, "tessarine: %s\n", error.c_str());
    return kExitUsage;
  }
  for (const std::string& note : data->notes) std::fprintf(stderr, "tessarine: %s\n", note.c_str());
  if (!data->found) {
    std::fputs("tessarine: no folder of the search holds sh.pcx or vortan_9.mod (see --help, or name one with --data)\n",
               stderr);
  } else if (current.verbose) {
    std::fprintf(stderr, "tessarine: data folder %s\n", data->folder.c_str());
  }

  ResetMachine();
  // The show opens plain names; they resolve there, while the process stays
  // where the user started it, so --capture and --video paths mean what they say.
  SetCurrentFolder(data->folder);
  if (current.heapBytes != 0) SetHeapSize(current.heapBytes);
  Host host = MakeHost(current, error);
  std::unique_ptr<FrontEnd> frontEnd = std::move(host.frontEnd);
  if (!frontEnd) {
    std::fprintf(stderr, "tessarine: %s\n", error.c_str());
    if (!current.headless) std::fputs("tessarine: --headless runs the show without a window\n", stderr);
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
  CurrentFrontEnd()->Shutdown();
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
