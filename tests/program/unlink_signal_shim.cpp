// Preloaded into a run of the program by the fault tests: raises SIGINT in
// the program just before its N-th unlink (N from TESSARINE_SIGNAL_AT_UNLINK),
// as a Ctrl+C that comes while it removes files.
#include <dlfcn.h>

#include <csignal>
#include <cstdlib>

extern "C" int unlink(const char* path) {
  using Unlink = int (*)(const char*);
  static const Unlink real = reinterpret_cast<Unlink>(dlsym(RTLD_NEXT, "unlink"));
  static const long at = [] {
    const char* value = std::getenv("TESSARINE_SIGNAL_AT_UNLINK");
    return value != nullptr ? std::atol(value) : 0L;
  }();
  static long calls = 0;
  if (++calls == at) raise(SIGINT);
  return real(path);
}
