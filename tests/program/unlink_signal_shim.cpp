// Preloaded into a run of the program by the fault tests: raises SIGINT in
// the program just before its N-th removal of a file (unlink or unlinkat; N
// from TESSARINE_SIGNAL_AT_UNLINK), as a Ctrl+C that comes while it removes
// files.
#include <dlfcn.h>

#include <csignal>
#include <cstdlib>

namespace {

// Counts a removal, by either call, and raises the signal at the N-th.
void Counted() {
  static const long at = [] {
    const char* value = std::getenv("TESSARINE_SIGNAL_AT_UNLINK");
    return value != nullptr ? std::atol(value) : 0L;
  }();
  static long calls = 0;
  if (++calls == at) raise(SIGINT);
}

}  // namespace

extern "C" int unlink(const char* path) {
  using Unlink = int (*)(const char*);
  static const Unlink real = reinterpret_cast<Unlink>(dlsym(RTLD_NEXT, "unlink"));
  Counted();
  return real(path);
}

// A removal by a folder's descriptor.
extern "C" int unlinkat(int folder, const char* path, int flags) {
  using Unlinkat = int (*)(int, const char*, int);
  static const Unlinkat real = reinterpret_cast<Unlinkat>(dlsym(RTLD_NEXT, "unlinkat"));
  Counted();
  return real(folder, path, flags);
}
