#include "platform/host/startup/program.h"

#include <algorithm>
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
#include "platform/host/startup/device_answer.h"
#include "platform/host/startup/settings_file.h"
#include "platform/host/picture/cp437.h"
#include "platform/machine/console.h"
#include "platform/machine/files.h"
#include "platform/machine/frontend.h"
#include "platform/machine/heap.h"
#include "platform/machine/machine.h"
#include "platform/machine/runtime.h"
#include "platform/machine/sound/devices.h"
#include "platform/machine/sound/music_output.h"

namespace platform {
namespace {

void OnSignal(int signal) { RequestStop(kExitSignalBase + signal); }

// Ctrl+C, kill and a closed terminal end the show at its next wait, so that
// the exit handlers run and the outputs are finished whole.
void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

// A write to a reader that has gone, or past the file size limit, fails
// like any other write and is reported, instead of ending the program with
// a status that hides the show's own.
void IgnoreWriteSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

// Writes all of `text` to stdout; false, with the reason on stderr, when it cannot.
bool WriteStdout(const std::string& text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (std::fflush(stdout) == 0 && written) return true;
  std::fprintf(stderr, "tessarine: cannot write to stdout: %s\n", std::strerror(errno));
  return false;
}

// --list-devices: each device's name, as --device takes it, and its menu text.
std::string DeviceList() {
  size_t widest = 0;
  for (const sound::DeviceRow& row : sound::DeviceTable()) widest = std::max(widest, std::strlen(row.name));
  std::string list;
  for (const sound::DeviceRow& row : sound::DeviceTable()) {
    list += row.name;
    list.append(widest + 2 - std::strlen(row.name), ' ');
    list += std::string(row.menuText) + "\n";
  }
  return list;
}

// A lost output makes a good end a failure; the show's own failure stands.
int WithOutputLost(int status) { return status == 0 ? kExitOutputLost : status; }

}  // namespace

int RunProgram(int argc, char** argv, void (*show)()) {
  IgnoreWriteSignals();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      return WriteStdout(UsageText()) ? 0 : kExitOutputLost;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      const std::string version = std::string("tessarine ") + TESSARINE_VERSION + "\nbuilt with " + BuiltWith() + "\n";
      return WriteStdout(version) ? 0 : kExitOutputLost;
    }
    if (std::strcmp(argv[i], "--list-devices") == 0) return WriteStdout(DeviceList()) ? 0 : kExitOutputLost;
  }
  OptionError failed;
  const std::optional<CommandLine> commandLine = ParseCommandLine(argc, argv, SettingsPlaceOfThisRun(), failed);
  if (!commandLine) {
    std::fprintf(stderr, "tessarine: %s\n", failed.message.c_str());
    if (failed.ofCommandLine) std::fputs("Try 'tessarine --help' for more information.\n", stderr);
    return kExitUsage;
  }
  const Options& current = commandLine->options;
  std::string error;
  if (current.saveConfig) {
    if (commandLine->settingsPath.empty()) {
      std::fputs("tessarine: no place for the settings file: neither XDG_CONFIG_HOME nor HOME is a full path "
                 "(name one with --config)\n", stderr);
      return kExitUsage;
    }
    if (!WriteSettingsFile(commandLine->settingsPath, commandLine->settings, error)) {
      std::fprintf(stderr, "tessarine: %s\n", error.c_str());
      return kExitOutputLost;
    }
    return WriteStdout("tessarine: settings written to " + commandLine->settingsPath + "\n") ? 0 : kExitOutputLost;
  }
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
  if (current.heapBytes) SetHeapSize(*current.heapBytes);
  Host host = MakeHost(current, error);
  std::unique_ptr<FrontEnd> frontEnd = std::move(host.frontEnd);
  if (!frontEnd) {
    std::fprintf(stderr, "tessarine: %s\n", error.c_str());
    // Headless, only an option's value can stand in the way (a key name, a folder, a file).
    if (current.headless) return kExitUsage;
    std::fputs("tessarine: --headless runs the show without a window\n", stderr);
    return kExitNoFrontEnd;
  }
  if (!current.device.empty()) frontEnd = WithDeviceAnswer(std::move(frontEnd), current.device);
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
  if (!CurrentFrontEnd()->Shutdown()) status = WithOutputLost(status);
  // The last text screen stays on the terminal, as on a DOS screen when the prompt returns.
  if (!WriteStdout(TextScreenUtf8(Text().cells, true))) status = WithOutputLost(status);
  // The front-end goes first: it may still hold on to the music.
  SetFrontEnd(nullptr);
  sound::SetMusicOutput(nullptr);
  return status;
}

}  // namespace platform
