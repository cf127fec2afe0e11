// Runs the built program in a child process, for tests of whole runs.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh, empty folder under the system's temporary folder.
inline std::filesystem::path MakeTempDir(const std::string& tag) {
  std::string pattern = (std::filesystem::temp_directory_path() / ("tessarine-" + tag + "-XXXXXX")).string();
  const char* made = mkdtemp(pattern.data());
  return made ? std::filesystem::path(made) : std::filesystem::path();
}

inline std::string Quoted(const std::string& s) {
  std::string q(1, '\'');
  for (char c : s) {
    if (c == '\'') q.append("'\\''");
    else q.push_back(c);
  }
  q.push_back('\'');
  return q;
}

// Where a run starts: its current folder (empty: the test's), whether it
// runs as an unprivileged user (as root, through setpriv), and which copy of
// the program (empty: the one built here).
struct RunPlace {
  std::filesystem::path folder;
  bool unprivileged = false;
  std::filesystem::path binary;
};

// Runs the program with `args` (and `environment`, e.g. "BLASTER=A220 I5"),
// standard input closed.
inline ProgramRun RunTessarine(const std::vector<std::string>& args, const std::vector<std::string>& environment = {},
                               const RunPlace& place = {}) {
  const std::filesystem::path dir = MakeTempDir("run");
  std::string command;
  if (!place.folder.empty()) command = "cd " + Quoted(place.folder.string()) + " && ";
  if (place.unprivileged && geteuid() == 0) command += "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
  command += "env -u BLASTER -u ULTRASND -u DAC";
  const auto add = [&command](const std::string& word) { command.append(1, ' ').append(Quoted(word)); };
  for (const std::string& e : environment) add(e);
  add(place.binary.empty() ? std::string(TESSARINE_BINARY) : place.binary.string());
  for (const std::string& a : args) add(a);
  command.append(" </dev/null >").append(Quoted((dir / "out").string()));
  command.append(" 2>").append(Quoted((dir / "err").string()));
  ProgramRun run;
  const int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = ReadWholeFile(dir / "out");
  run.err = ReadWholeFile(dir / "err");
  std::filesystem::remove_all(dir);
  return run;
}

}  // namespace testing_support
