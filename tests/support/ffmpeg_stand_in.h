// A stand-in "ffmpeg" on PATH for the runs that want an encoder to fail, to
// stall or to signal the program at a chosen moment: a shell script that
// answers the version and the encoder list with the real ffmpeg and does
// what the test says.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "program_runner.h"

namespace testing_support {

inline bool HaveFfmpeg() { return std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") == 0; }

// The real ffmpeg's path.
inline std::string RealFfmpeg() {
  std::FILE* p = popen("command -v ffmpeg", "r");
  char line[4096] = {};
  if (p != nullptr) {
    if (std::fgets(line, sizeof line, p) == nullptr) line[0] = '\0';
    pclose(p);
  }
  const std::string found = line;
  return found.substr(0, found.find('\n'));
}

// A folder `dir`/bin holding an executable "ffmpeg" that answers -version
// and -encoders as the real one does, then runs `script`; the PATH entry
// that finds it.
inline std::string FfmpegStandIn(const std::filesystem::path& dir, const std::string& script) {
  std::filesystem::create_directories(dir / "bin");
  const std::filesystem::path program = dir / "bin" / "ffmpeg";
  std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in -version | -encoders) exec "
                         << Quoted(RealFfmpeg()) << " \"$@\" ;; esac; done\n"
                         << script;
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  return "PATH=" + (dir / "bin").string() + ":" + std::getenv("PATH");
}

}  // namespace testing_support
