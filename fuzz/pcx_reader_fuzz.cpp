// libFuzzer target: any bytes as the tunnel's picture file. Whatever the file
// holds, the reader must finish or end on the fatal path with error 100 (the
// file exists and is readable), never touch memory outside its buffers, and
// leave only values 0 to 62 in the texture.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pictures/tunnel_texture.h"
#include "pictures/pcx_reader.h"
#include "platform/machine/runtime.h"

namespace {

// The picture lives in memory: an anonymous file that the reader opens by
// its /proc name, gone with the process however it ends.
struct MemoryFile {
  MemoryFile() : fd(memfd_create("tessarine-pcx-fuzz", MFD_CLOEXEC)), path("/proc/self/fd/" + std::to_string(fd)) {
    if (fd < 0) std::abort();
  }
  const int fd;
  const std::string path;
};

const MemoryFile& Picture() {
  static const MemoryFile file;
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MemoryFile& picture = Picture();
  if (ftruncate(picture.fd, 0) != 0) std::abort();
  if (size > 0 && pwrite(picture.fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();

  // Exactly the texture's size, so that ASan sees any index that escapes.
  std::vector<uint8_t> texture(kTunnelTextureBytes, 0);
  TunnelTexture = texture.data();
  try {
    ReadPcxTexture(picture.path);
  } catch (const platform::ProgramExit& exit) {
    if (exit.status != platform::kErrorDiskRead) std::abort();
  }
  platform::ResetRuntime();
  TunnelTexture = nullptr;
  for (const uint8_t value : texture) {
    if (value > 62) std::abort();
  }
  return 0;
}
