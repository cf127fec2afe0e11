// libFuzzer target: any bytes as the tunnel's picture file. Whatever the file
// holds, the reader must finish or end on the fatal path with error 100 (the
// file exists and is readable), never touch memory outside its buffers, and
// leave only values 0 to 62 in the texture.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "effects/tunnel.h"
#include "pictures/pcx_reader.h"
#include "platform/machine/runtime.h"

namespace {

const std::string& PicturePath() {
  static const std::string path = [] {
    std::string p = "/tmp/tessarine-pcx-fuzz-" + std::to_string(getpid()) + ".pcx";
    std::atexit([] { std::remove(PicturePath().c_str()); });
    return p;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(PicturePath().c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);

  // Exactly the texture's size, so that ASan sees any index that escapes.
  std::vector<uint8_t> texture(kTunnelTextureBytes, 0);
  TunnelTexture = texture.data();
  try {
    ReadPcxTexture(PicturePath());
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
