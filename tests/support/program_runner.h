// Runs the built program in a child process, for tests of whole runs.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace testing_support {

struct ProgramRun {
  int status = -1;  // the exit status, or 128 + the signal that ended the program
  std::string out;
  std::string err;
};

// Where the program's standard output goes.
enum class Stdout {
  kKept,        // into ProgramRun::out
  kFull,        // /dev/full: every write fails with "no space"
  kReaderGone,  // a pipe whose reading end was closed before the start
  // A pipe filled before the start: the program's first write to stdout
  // waits until FinishTessarine reads it, which keeps the run alive till then.
  kHeld,
};

struct RunSetup {
  std::vector<std::string> environment;  // "NAME=VALUE" is set, a bare "NAME" removed
  Stdout out = Stdout::kKept;
  long long fileSizeLimit = 0;   // RLIMIT_FSIZE in bytes; 0 for none
  bool unprivileged = false;     // as the user nobody when the tests run as root
  unsigned timeoutSeconds = 0;   // a run still going then ends with SIGALRM (status 142)
  std::filesystem::path folder;  // where the run starts; empty: the test's folder
  std::filesystem::path binary;  // the copy of the program; empty: the one built here
};

// Where a run starts: its current folder (empty: the test's), whether it
// runs as the user nobody (when the tests run as root), and which copy of
// the program (empty: the one built here).
struct RunPlace {
  std::filesystem::path folder;
  bool unprivileged = false;
  std::filesystem::path binary;
};

constexpr uid_t kNobody = 65534;

// `s` quoted for a shell.
std::string Quoted(const std::string& s);

// The test's environment without the sound variables, changed as `changes` say.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes);

// `words` as the null-ended array of pointers into them that execve takes.
std::vector<char*> ExecArray(const std::vector<std::string>& words);

// A run started and not yet waited for.
struct StartedRun {
  pid_t pid = -1;
  std::filesystem::path dir;      // its stdout and stderr
  std::filesystem::path copyDir;  // the copy of the program, if one was made
  int held = -1;                  // Stdout::kHeld: the pipe's reading end
  size_t filled = 0;              // and the bytes put into it before the start
};

// Starts the program with `args`, standard input closed.
StartedRun StartTessarine(const std::vector<std::string>& args, const RunSetup& setup);
// Waits for a started run to end.
ProgramRun FinishTessarine(const StartedRun& started);
// Runs the program with `args`, standard input closed.
ProgramRun RunTessarine(const std::vector<std::string>& args, const RunSetup& setup);

// Runs the program with `args` (and `environment`, e.g. "BLASTER=A220 I5"),
// standard input closed.
ProgramRun RunTessarine(const std::vector<std::string>& args, const std::vector<std::string>& environment = {},
                        const RunPlace& place = {});

}  // namespace testing_support
