#include "platform/host/record/ffmpeg_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

extern char** environ;

namespace platform {
namespace {

struct SpawnSetup {
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

// Starts ffmpeg with `args`, its standard input from `input` (else
// /dev/null) and its standard output into `output` (else /dev/null), in a
// process group of its own and with the signals' usual actions.
pid_t Spawn(const std::vector<std::string>& args, int input, int output, std::string& error) {
  std::vector<char*> argv;
  static char program[] = "ffmpeg";
  argv.push_back(program);
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  SpawnSetup setup;
  if (input >= 0) posix_spawn_file_actions_adddup2(&setup.actions, input, STDIN_FILENO);
  else posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Our standard output carries the program's own text.
  if (output >= 0) posix_spawn_file_actions_adddup2(&setup.actions, output, STDOUT_FILENO);
  else posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) sigaddset(&defaults, s);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setpgroup(&setup.attributes, 0);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int result = posix_spawnp(&pid, "ffmpeg", &setup.actions, &setup.attributes, argv.data(), environ);
  if (result != 0) {
    error = result == ENOENT ? "the ffmpeg program was not found (install the ffmpeg package)"
                             : std::string("cannot run ffmpeg: ") + std::strerror(result);
    return -1;
  }
  return pid;
}

// How often a blocked write or wait looks whether to give up.
constexpr int kLookEveryMs = 100;

// How ffmpeg ended; empty when it ended well. Once `giveUp` says so, its
// process group is ended first.
std::string Wait(pid_t pid, const std::function<bool()>& giveUp = {}) {
  int status = 0;
  bool killed = false;
  while (true) {
    const pid_t got = waitpid(pid, &status, giveUp ? WNOHANG : 0);
    if (got == pid) break;
    if (got < 0 && errno != EINTR) return "ffmpeg was lost";
    if (got == 0) {
      if (!killed && giveUp()) {
        kill(-pid, SIGKILL);
        killed = true;
      }
      usleep(kLookEveryMs * 1000 / 4);
    }
  }
  if (killed) return "ffmpeg was stopped";
  if (WIFEXITED(status))
    return WEXITSTATUS(status) == 0 ? "" : "ffmpeg failed with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("ffmpeg was ended by ") + strsignal(WTERMSIG(status));
  return "ffmpeg failed";
}

}  // namespace

bool FfmpegEncoders(std::set<std::string>& names, std::string& error) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    error = std::string("cannot run ffmpeg: ") + std::strerror(errno);
    return false;
  }
  const pid_t pid = Spawn({"-hide_banner", "-nostdin", "-encoders"}, -1, out[1], error);
  close(out[1]);
  std::string listing;
  char buffer[4096];
  ssize_t got = 0;
  while (pid > 0 && ((got = read(out[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)))
    if (got > 0) listing.append(buffer, static_cast<size_t>(got));
  close(out[0]);
  if (pid < 0) return false;
  const std::string ended = Wait(pid);
  if (!ended.empty()) {
    error = "cannot list ffmpeg's encoders: " + ended;
    return false;
  }
  // Each encoder is a line of its flags and its name: " V....D libx264  ...".
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string flags, name;
    if (words >> flags >> name && flags.size() == 6 && flags != "------") names.insert(name);
  }
  return true;
}

FfmpegProcess::~FfmpegProcess() {
  std::string ignored;
  Finish(ignored);
}

bool FfmpegProcess::Start(const std::vector<std::string>& args, std::string& error) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe to ffmpeg: ") + std::strerror(errno);
    return false;
  }
  // Large, so that a picture goes over in few steps; a smaller one (where
  // the system refuses) only costs more.
  fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(kFfmpegPipeBytes));
  // The child's copy of the pipe's end is closed on exec, after the dup2.
  pid_ = Spawn(args, fds[0], -1, error);
  close(fds[0]);
  if (pid_ < 0) {
    close(fds[1]);
    return false;
  }
  input_ = fds[1];
  // Writes wait in poll(), so that a give-up is seen while ffmpeg reads nothing.
  fcntl(input_, F_SETFL, fcntl(input_, F_GETFL) | O_NONBLOCK);
  return true;
}

namespace {

// While it lives, a write to a pipe whose reader has gone fails with EPIPE
// and raises no SIGPIPE, whatever the rest of the program does with it.
class NoBrokenPipeSignal {
 public:
  NoBrokenPipeSignal() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigpending(&pending_);
    pthread_sigmask(SIG_BLOCK, &pipe, &saved_);
  }
  ~NoBrokenPipeSignal() {
    if (broken && !sigismember(&pending_, SIGPIPE)) {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      const timespec now{0, 0};
      while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  bool broken = false;

 private:
  sigset_t pending_;
  sigset_t saved_;
};

}  // namespace

bool FfmpegProcess::Write(const iovec* pieces, int count) { return Put(pieces, count, false); }

bool FfmpegProcess::Lend(const iovec* pieces, int count) { return Put(pieces, count, true); }

bool FfmpegProcess::Put(const iovec* pieces, int count, bool lend) {
  if (input_ < 0) return false;
  NoBrokenPipeSignal guard;
  std::vector<iovec> rest(pieces, pieces + count);
  size_t first = 0;
  while (first < rest.size()) {
    const int pending = static_cast<int>(rest.size() - first);
    const ssize_t written = lend
                                ? vmsplice(input_, rest.data() + first, static_cast<size_t>(pending), SPLICE_F_NONBLOCK)
                                : writev(input_, rest.data() + first, pending);
    if (written < 0 && errno == EAGAIN && !GivingUp()) {
      pollfd ready{input_, POLLOUT, 0};
      poll(&ready, 1, kLookEveryMs);
      continue;
    }
    if (written < 0) {
      if (errno == EINTR) continue;
      guard.broken = errno == EPIPE;
      close(input_);  // ffmpeg has gone, or the pipe failed: nothing more goes in
      input_ = -1;
      return false;
    }
    size_t left = static_cast<size_t>(written);
    while (first < rest.size() && left >= rest[first].iov_len) left -= rest[first++].iov_len;
    if (first < rest.size()) {
      rest[first].iov_base = static_cast<char*>(rest[first].iov_base) + left;
      rest[first].iov_len -= left;
    }
  }
  return true;
}

bool FfmpegProcess::Finish(std::string& error) {
  if (input_ >= 0) close(input_);
  input_ = -1;
  if (pid_ <= 0) return true;
  error = Wait(pid_, giveUp_);
  pid_ = -1;
  return error.empty();
}

}  // namespace platform
