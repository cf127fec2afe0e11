// The module player's sound in the browser: the module's bytes are kept here
// and handed to the page, which plays them with libopenmpt in an AudioWorklet
// through the device's chain (web/music.js, Module.page.music). The page runs
// the show's time by that music from the moment it starts (Module.page.musicAt).
#include <emscripten.h>

#include <memory>
#include <vector>

#include "platform/host/browser/web_music.h"

#include "platform/host/browser/web_frontend.h"
#include "platform/host/host.h"
#include "platform/machine/frontend.h"
#include "platform/machine/sound/module_layout.h"
#include "platform/machine/sound/music_output.h"

namespace {

// clang-format off
EM_JS(void, PageStartMusic, (const uint8_t* bytes, int size, int device, int volume, double milliseconds), {
  Module.page.startMusic(HEAPU8.slice(bytes, bytes + size), device, volume, milliseconds);
});
EM_JS(void, PageSetVolume, (int volume), { Module.page.music.volume(volume); });
EM_JS(void, PageStopMusic, (double milliseconds), { Module.page.stopMusic(milliseconds); });
// clang-format on

}  // namespace

namespace platform::sound {
namespace {

class PageMusic final : public MusicOutput {
 public:
  // The page's libopenmpt reads the module only when it plays; what the
  // layout shows is reported here, as natively (the player refuses an
  // oversized file before reading it).
  bool Load(const uint8_t* data, size_t size, std::string& error) override {
    loaded_.clear();
    if (!CheckModuleLayout(data, size, error)) return false;
    loaded_.assign(data, data + size);
    return true;
  }

  bool Start(const DeviceSettings& settings) override {
    if (playing_) return true;
    const Device device = settings.device;
    if (loaded_.empty()) return true;
    if (device == Device::None) {
      loaded_.clear();
      return true;
    }
    // The page shows the screen as it is now until the music can be heard.
    PresentScreenBeforeMusic();
    PageStartMusic(loaded_.data(), static_cast<int>(loaded_.size()), static_cast<int>(device), volume_,
                   MachineMilliseconds());
    loaded_.clear();
    playing_ = true;
    return true;
  }

  void SetVolume(uint8_t value) override {
    volume_ = value > 63 ? 63 : value;
    if (playing_) PageSetVolume(volume_);
  }

  void Stop() override {
    if (playing_) PageStopMusic(MachineMilliseconds());
    playing_ = false;
    loaded_.clear();
  }

  void Reset() override {
    Stop();
    volume_ = 63;
  }

 private:
  // The machine time now: where the music starts or stops on the show's timeline.
  static double MachineMilliseconds() { return static_cast<double>(CurrentFrontEnd()->Now()) / kUnitsPerMillisecond; }

  std::vector<uint8_t> loaded_;
  bool playing_ = false;
  int volume_ = 63;
};

}  // namespace

}  // namespace platform::sound

namespace platform {

std::unique_ptr<sound::MusicOutput> MakePageMusic() { return std::make_unique<sound::PageMusic>(); }

std::string BuiltWith() { return "emscripten; the page's music by libopenmpt in the chiptune3 worklet"; }

// The page writes no video; --video is no option of its run.
VideoKindsText VideoKinds() { return {}; }

}  // namespace platform
