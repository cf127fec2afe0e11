#include "platform/machine/sound/music_output.h"

#include "platform/machine/sound/module_layout.h"

namespace platform::sound {
namespace {

// A machine without a sound card fitted: what can be told of a module
// without a mixer is still told.
class Silence final : public MusicOutput {
 public:
  bool Load(const uint8_t* data, size_t size, std::string& error) override {
    return CheckModuleLayout(data, size, error);
  }
  bool Start(const DeviceSettings&) override { return true; }
  void SetVolume(uint8_t) override {}
  void Stop() override {}
};

std::unique_ptr<MusicOutput>& Installed() {
  static std::unique_ptr<MusicOutput> output = std::make_unique<Silence>();
  return output;
}

}  // namespace

void SetMusicOutput(std::unique_ptr<MusicOutput> output) {
  Installed() = output ? std::move(output) : std::make_unique<Silence>();
}

MusicOutput& Music() { return *Installed(); }

}  // namespace platform::sound
