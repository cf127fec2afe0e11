/*
 * Ends the program in two stages. Halt and RunError record the outcome in one shared exit state
 * and throw ProgramExit to unwind the stack; FinishProgram then runs the exit handlers, newest
 * first, prints a run-time error that still stands and returns the exit code.
 */
#include "platform/machine/runtime.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/machine/console.h"

namespace platform {
namespace {

ExitState exitState;
std::vector<ExitHandler> handlers;

// A failure's place, shown as segment:offset: the segment names the source
// file (a fixed hash of its name), the offset is the line.
uint16_t SegmentOf(std::string_view file) {
  // Only the last path component is hashed, so the segment does not depend on the folder the file
  // was built from.
  const size_t slash = file.find_last_of('/');
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  uint32_t hash = 2166136261u;
  for (char c : file) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  return static_cast<uint16_t>(hash & 0x0FFF);
}

}  // namespace

ExitState& CurrentExit() { return exitState; }

void AddExitHandler(ExitHandler handler) {
  // Adding a handler again moves it to the end, so it runs once and before the older ones.
  RemoveExitHandler(handler);
  handlers.push_back(handler);
}

void RemoveExitHandler(ExitHandler handler) {
  handlers.erase(std::remove(handlers.begin(), handlers.end(), handler), handlers.end());
}

void Halt(int status) {
  exitState.exitCode = status;
  exitState.runError = false;
  throw ProgramExit{status};
}

void RunError(int code, std::source_location where) {
  exitState.exitCode = code;
  exitState.runError = true;
  exitState.errorSegment = SegmentOf(where.file_name());
  exitState.errorOffset = static_cast<uint16_t>(where.line());
  throw ProgramExit{code};
}

std::string RuntimeErrorLine(const ExitState& state) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.", state.exitCode & 0xFF, state.errorSegment,
                state.errorOffset);
  return line;
}

int FinishProgram() {
  while (!handlers.empty()) {
    const ExitHandler handler = handlers.back();
    // Taken off before the call, so a handler that throws is not run twice.
    handlers.pop_back();
    try {
      handler();
    } catch (const ProgramExit&) {
      // A handler that ends the program again only changes the exit state.
    }
  }
  // Looked at after the handlers, because one of them may have cleared the error.
  if (exitState.runError) {
    const std::string line = RuntimeErrorLine(exitState);
    ConsoleWriteLine(line);
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  return exitState.exitCode;
}

void ResetRuntime() {
  exitState = ExitState{};
  handlers.clear();
}

}  // namespace platform
