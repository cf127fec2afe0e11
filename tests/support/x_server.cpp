#include "x_server.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <thread>

namespace testing_support {

std::optional<XServer> XServer::Start(std::string_view screen) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  const std::string screenArg(screen);
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // no server left behind by a test that dies
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    if (freopen("/dev/null", "w", stderr) == nullptr) _exit(127);
    // The server writes the display it took to the pipe once it accepts
    // connections.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screenArg.c_str(), "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  pollfd ready{fds[0], POLLIN, 0};
  char c;
  while (pid > 0 && poll(&ready, 1, 60'000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  XServer server(pid, ":" + number);
  if (number.empty()) return std::nullopt;  // the server, if any, ended with `server`
  return server;
}

XServer::XServer(XServer&& other) noexcept : pid_(std::exchange(other.pid_, -1)), display_(std::move(other.display_)) {}

XServer& XServer::operator=(XServer&& other) noexcept {
  if (this != &other) {
    End(SIGTERM);
    pid_ = std::exchange(other.pid_, -1);
    display_ = std::move(other.display_);
  }
  return *this;
}

XServer::~XServer() { End(SIGTERM); }

void XServer::Kill() { End(SIGKILL); }

void XServer::End(int signal) {
  if (pid_ > 0) {
    kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

bool TryFor(std::chrono::seconds limit, const std::function<bool()>& attempt) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (attempt()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace testing_support
