// An X server of a test's own (Xvfb) on a free display, for the tests that
// open windows.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace testing_support {

class XServer {
 public:
  // Started on a display no other server holds, with one screen of
  // "WIDTHxHEIGHTxDEPTH"; nullopt when none starts within 60 s (a loaded
  // machine's takes a second or two).
  static std::optional<XServer> Start(std::string_view screen = "1280x1024x24");

  XServer(XServer&& other) noexcept;
  XServer& operator=(XServer&& other) noexcept;
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  ~XServer();  // ends the server (SIGTERM) and reaps it

  const std::string& display() const { return display_; }  // ":N", for DISPLAY
  // The server gone at once, as a display lost under a window is: SIGKILL,
  // reaped.
  void Kill();

 private:
  XServer(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {}
  void End(int signal);

  pid_t pid_ = -1;
  std::string display_;
};

// Tries `attempt` until it succeeds, every 100 ms, for at most `limit`: a
// loaded machine's X server now and then misses a client's first tries.
bool TryFor(std::chrono::seconds limit, const std::function<bool()>& attempt);

}  // namespace testing_support
