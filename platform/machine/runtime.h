// The run-time's way out: exit handlers, Halt, and the fatal-error path with
// its "Runtime error NNN at SSSS:OOOO." line.
#pragma once
#include <cstdint>
#include <source_location>
#include <string>

namespace platform {

// DOS and run-time error numbers the show can end with.
constexpr int kErrorFileNotFound = 2;
constexpr int kErrorPathNotFound = 3;
constexpr int kErrorTooManyFiles = 4;
constexpr int kErrorAccessDenied = 5;
constexpr int kErrorInvalidHandle = 6;
constexpr int kErrorReadFault = 30;
constexpr int kErrorDiskRead = 100;  // a read ran past the end of the file
constexpr int kErrorDivisionByZero = 200;
constexpr int kErrorHeapOverflow = 203;

// What the program is ending with; exit handlers may change it (the module
// player turns error 200 into its sound-card notice and status 0).
struct ExitState {
  int exitCode = 0;
  bool runError = false;
  uint16_t errorSegment = 0;
  uint16_t errorOffset = 0;
};
ExitState& CurrentExit();

using ExitHandler = void (*)();
// Handlers run once each, most recent first, whichever way the program ends.
void AddExitHandler(ExitHandler handler);
void RemoveExitHandler(ExitHandler handler);

// Thrown to unwind to the program's top; never caught by show code.
struct ProgramExit {
  int status;
};

[[noreturn]] void Halt(int status);
// The fatal-error path: the failure's place comes from the caller's source location.
[[noreturn]] void RunError(int code, std::source_location where = std::source_location::current());

// Runs the exit handlers and, while the exit is still a run-time error, writes
// the "Runtime error" line to the console and stderr. Returns the exit status.
int FinishProgram();
// The line for an exit state, e.g. "Runtime error 002 at 0001:00A4."
std::string RuntimeErrorLine(const ExitState& state);

void ResetRuntime();

}  // namespace platform
