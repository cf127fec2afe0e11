#include "program_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>

extern char** environ;

namespace testing_support {

std::string Quoted(const std::string& s) {
  std::string q(1, '\'');
  for (char c : s) {
    if (c == '\'') q.append("'\\''");
    else q.push_back(c);
  }
  q.push_back('\'');
  return q;
}

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> removed = {"BLASTER", "ULTRASND", "DAC"};
  for (const std::string& c : changes) removed.push_back(c.substr(0, c.find('=')));
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool drop = false;
    for (const std::string& r : removed) drop |= name == r;
    if (!drop) env.push_back(entry);
  }
  for (const std::string& c : changes)
    if (c.find('=') != std::string::npos) env.push_back(c);
  return env;
}

std::vector<char*> ExecArray(const std::vector<std::string>& words) {
  std::vector<char*> array;
  for (const std::string& w : words) array.push_back(const_cast<char*>(w.c_str()));
  array.push_back(nullptr);
  return array;
}

StartedRun StartTessarine(const std::vector<std::string>& args, const RunSetup& setup) {
  StartedRun started;
  started.dir = MakeTempDir("run");
  const std::filesystem::path& dir = started.dir;
  const bool drop = setup.unprivileged && geteuid() == 0;
  // The user nobody may not reach the build folder (a checkout under a
  // private folder): it runs a copy of the program from a folder anyone may enter.
  std::filesystem::path binary = setup.binary.empty() ? std::filesystem::path(TESSARINE_BINARY) : setup.binary;
  if (drop && setup.binary.empty()) {
    started.copyDir = MakeTempDir("bin");
    std::filesystem::permissions(started.copyDir, std::filesystem::perms::all);
    std::filesystem::copy_file(binary, started.copyDir / "tessarine");
    binary = started.copyDir / "tessarine";
  }
  std::vector<std::string> words = {binary.string()};
  words.insert(words.end(), args.begin(), args.end());
  // The user's own settings file stays out of the tests: a run reads one only
  // where its test put it.
  std::vector<std::string> changes = setup.environment;
  bool configNamed = false;
  for (const std::string& c : changes) configNamed |= c.substr(0, c.find('=')) == "XDG_CONFIG_HOME";
  if (!configNamed) changes.push_back("XDG_CONFIG_HOME=/nonexistent/tessarine-tests");
  const std::vector<std::string> env = ChildEnvironment(changes);
  const std::vector<char*> argv = ExecArray(words), envp = ExecArray(env);

  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int out = -1;
  if (setup.out == Stdout::kKept) out = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (setup.out == Stdout::kFull) out = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (setup.out == Stdout::kReaderGone) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) == 0) {
      close(ends[0]);
      out = ends[1];
    }
  }
  if (setup.out == Stdout::kHeld) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
      const std::string filling(4096, '#');
      ssize_t put = 0;
      while ((put = write(ends[1], filling.data(), filling.size())) > 0) started.filled += static_cast<size_t>(put);
      // The program's end blocks as a pipe's does; the test's end reads in turn.
      fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) & ~O_NONBLOCK);
      fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) & ~O_NONBLOCK);
      started.held = ends[0];
      out = ends[1];
    }
  }
  const int err = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const pid_t child = in >= 0 && out >= 0 && err >= 0 ? fork() : -1;
  if (child == 0) {
    // Only what is safe between fork and exec in a process that may have threads.
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // What the program finds must not depend on what this test process set.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    // A suite started in the background has SIGINT ignored; the program keeps
    // an inherited ignore, so the signals the tests send are made plain again.
    for (int stop : {SIGINT, SIGTERM, SIGHUP}) signal(stop, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (setup.fileSizeLimit > 0) {
      const rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit), static_cast<rlim_t>(setup.fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    if (drop && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(125);
    if (!setup.folder.empty() && chdir(setup.folder.c_str()) != 0) _exit(125);
    if (setup.timeoutSeconds > 0) alarm(setup.timeoutSeconds);  // kept across exec
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  for (int fd : {in, out, err})
    if (fd >= 0) close(fd);
  started.pid = child;
  return started;
}

ProgramRun FinishTessarine(const StartedRun& started) {
  ProgramRun run;
  if (started.held >= 0) {
    // Until the program's end closes the pipe; what it wrote follows the filling.
    std::string all;
    char buffer[4096];
    for (ssize_t got = 0; (got = read(started.held, buffer, sizeof buffer)) != 0;) {
      if (got > 0) all.append(buffer, static_cast<size_t>(got));
      else if (errno != EINTR) break;
    }
    close(started.held);
    run.out = all.substr(std::min(started.filled, all.size()));
  }
  int raw = 0;
  if (started.pid > 0 && waitpid(started.pid, &raw, 0) == started.pid) {
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
  }
  if (started.held < 0) run.out = ReadWholeFile(started.dir / "out");
  run.err = ReadWholeFile(started.dir / "err");
  std::filesystem::remove_all(started.dir);
  if (!started.copyDir.empty()) std::filesystem::remove_all(started.copyDir);
  return run;
}

ProgramRun RunTessarine(const std::vector<std::string>& args, const RunSetup& setup) {
  return FinishTessarine(StartTessarine(args, setup));
}

ProgramRun RunTessarine(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                        const RunPlace& place) {
  RunSetup setup;
  setup.environment = environment;
  setup.folder = place.folder;
  setup.unprivileged = place.unprivileged;
  setup.binary = place.binary;
  return RunTessarine(args, setup);
}

}  // namespace testing_support
