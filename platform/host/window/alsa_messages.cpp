#include "platform/host/window/alsa_messages.h"

#include <SDL.h>

namespace platform {
namespace {

// ALSA's own types (alsa/error.h), named here so that the program needs no
// build dependency of its own for one function SDL's library already brings.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler handler);

void WriteNothing(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void SilenceAlsaMessages() {
  static const bool silenced = [] {
    // The library SDL opens by this name; a second opening shares it.
    void* library = SDL_LoadObject("libasound.so.2");
    if (library == nullptr) {
      SDL_ClearError();
      return false;
    }
    const auto set = reinterpret_cast<SetAlsaErrorHandler>(SDL_LoadFunction(library, "snd_lib_error_set_handler"));
    if (set == nullptr) {
      SDL_ClearError();
      return false;
    }
    set(WriteNothing);
    return true;
  }();
  static_cast<void>(silenced);
}

}  // namespace platform
