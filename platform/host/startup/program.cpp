#include "platform/host/startup/program.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/exit_status.h"
#include "platform/host/host.h"
#include "platform/host/quoted.h"
#include "platform/host/startup/command_line.h"
#include "platform/host/startup/cpu_stats.h"
#include "platform/host/startup/data_folder.h"
#include "platform/host/startup/device_answer.h"
#include "platform/host/startup/settings_file.h"
#include "platform/host/picture/cp437.h"
#include "platform/os/system.h"
#include "platform/machine/console.h"
#include "platform/machine/files.h"
#include "platform/machine/frontend.h"
#include "platform/machine/heap.h"
#include "platform/machine/machine.h"
#include "platform/machine/runtime.h"
#include "platform/machine/sound/music_output.h"

namespace platform {
namespace {

// The first stop asks for the stop at the show's next wait, so that the exit
// handlers run and the outputs are finished whole; a second one ends the
// program at once.
void OnStopSignal(int signal) { RequestStop(SignalStatus(signal)); }

// How a write to stdout went.
enum class Written { kAll, kReaderGone, kFailed };

// Writes all of `text` to stdout. A failure is said on stderr, but for a
// reader that has gone when `readerMayLeave`: `tessarine --help | head -1`
// ends quietly, as the usual command-line tools do.
Written WriteStdout(const std::string& text, bool readerMayLeave) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (std::fflush(stdout) == 0 && written) return Written::kAll;
  const int error = errno;
  const bool gone = os::ReaderHasGone(error);
  if (!(gone && readerMayLeave)) std::fprintf(stderr, "tessarine: cannot write to stdout: %s\n", std::strerror(error));
  return gone ? Written::kReaderGone : Written::kFailed;
}

// A lost output makes a good end a failure; the show's own failure stands.
int WithOutputLost(int status) { return status == 0 ? kExitOutputLost : status; }

// An option answered alone (--help, --version, --list-devices) and
// --save-config's line: the text, and a good end if it was all written or
// its reader left before the end.
int PrintOnly(const std::string& text) { return WriteStdout(text, true) == Written::kFailed ? WithOutputLost(0) : 0; }

// A line that ends the run before the show's window opens: on stderr, and,
// where stderr goes nowhere (a Windows program started from Explorer or a
// shortcut), in a message box too.
void SayEnding(const std::string& line, const std::string& more = {}) {
  std::fprintf(stderr, "tessarine: %s\n%s", line.c_str(), more.c_str());
  os::ShowWhereNoConsole(line);
}

// Whatever the run cannot use (an option, a folder, a file) ends here, before
// the show: one line naming it, then `more`, and status 64.
constexpr const char* kTryHelp = "Try 'tessarine --help' for more information.\n";
int Refused(const std::string& error, const std::string& more = {}) {
  SayEnding(error, more);
  return kExitUsage;
}

}  // namespace

int RunProgram(int argc, char** given, void (*show)()) {
  os::AttachToConsole();
  os::IgnoreWriteSignals();
  // The arguments as UTF-8, whatever the system's own character set.
  std::vector<std::string> arguments = os::Arguments(argc, given);
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  char** argv = pointers.data();
  argc = static_cast<int>(arguments.size());
  OptionError failed;
  const std::optional<CommandLine> commandLine = ParseCommandLine(argc, argv, SettingsPlaceOfThisRun(), failed);
  if (!commandLine) return Refused(failed.message, failed.ofCommandLine ? kTryHelp : "");
  if (commandLine->answer) return PrintOnly(*commandLine->answer);
  const Options& current = commandLine->options;
  if (current.verbose) std::fprintf(stderr, "tessarine: %s\n", SettingsFileNote(*commandLine).c_str());
  std::string error;
  if (current.saveConfig) {
    if (commandLine->settingsPath.empty()) {
      return Refused(
          "no place for the settings file: neither XDG_CONFIG_HOME nor HOME is a full path "
          "(name one with --config)");
    }
    if (!WriteSettingsFile(commandLine->settingsPath, commandLine->settings, error)) {
      SayEnding(error);
      return WithOutputLost(0);
    }
    return PrintOnly("tessarine: settings written to " + ShownPath(commandLine->settingsPath) + "\n");
  }
  // From here a signal waits for the show's next wait: the host's start
  // (claiming the capture folder, clearing an earlier capture) is never cut short.
  os::HandleStopSignals(OnStopSignal);
  const std::optional<DataFolder> data = ChooseDataFolder(current.dataDir, PlacesOfThisRun(), ProbeFolder, error);
  if (!data) return Refused(error);
  for (const std::string& note : data->notes) std::fprintf(stderr, "tessarine: %s\n", note.c_str());
  // What the show will miss, told before it starts: where stderr goes
  // nowhere, in one message box too.
  std::string missingData;
  const auto miss = [&missingData](const std::string& line) {
    std::fprintf(stderr, "tessarine: %s\n", line.c_str());
    if (!missingData.empty()) missingData += '\n';
    missingData += line;
  };
  if (!data->found) {
    miss("no folder of the search holds sh.pcx or vortan_9.mod (see --help, or name one with --data)");
  } else {
    if (current.verbose) std::fprintf(stderr, "tessarine: data folder %s\n", ShownPath(data->folder).c_str());
    for (const std::string& missing : MissingDataFiles(data->folder)) miss(missing);
  }
  if (!missingData.empty()) os::ShowWhereNoConsole(missingData);

  ResetMachine();
  // The show opens plain names; they resolve there, while the process stays
  // where the user started it, so --capture and --video paths mean what they say.
  SetCurrentFolder(data->folder);
  if (current.heapBytes) SetHeapSize(*current.heapBytes);
  Host host = MakeHost(current.host, error);
  std::unique_ptr<FrontEnd> frontEnd = std::move(host.frontEnd);
  if (!frontEnd) {
    // Headless, only an option's value can stand in the way (a key name, a folder, a file).
    if (current.host.headless) return Refused(error);
    SayEnding(error, "tessarine: --headless runs the show without a window\n");
    return kExitNoFrontEnd;
  }
  if (!current.device.empty()) frontEnd = WithDeviceAnswer(std::move(frontEnd), current.device);
  if (current.stats) frontEnd = WithCpuStats(std::move(frontEnd), current.statsAfterSeconds);
  sound::SetMusicOutput(std::move(host.music));
  SetFrontEnd(std::move(frontEnd));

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
  // A stop that came while the outputs were finished (a video's encoders work
  // on after the show) ends the run as one during the show does.
  try {
    CheckStop();
  } catch (const ProgramExit& stop) {
    status = stop.status;
  }
  // The last text screen stays on the terminal, as on a DOS screen when the prompt returns.
  if (WriteStdout(TextScreenUtf8(Text().cells, true), false) != Written::kAll) status = WithOutputLost(status);
  // The front-end goes first: it may still hold on to the music.
  SetFrontEnd(nullptr);
  sound::SetMusicOutput(nullptr);
  return status;
}

}  // namespace platform
