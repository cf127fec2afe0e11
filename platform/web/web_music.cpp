// The module player's sound in the browser: the module's bytes are kept here
// and handed to the page, which plays them with libopenmpt in an AudioWorklet
// shaped after the chosen device (web/page.js, Module.page.music).
#include <emscripten.h>

#include <cstdlib>
#include <vector>

#include "platform/sound/module_layout.h"
#include "platform/sound/music.h"
#include "platform/sound/shaping.h"

namespace {

// clang-format off
EM_JS(void, PageStartMusic, (const uint8_t* bytes, int size, int rate, int channels, int levelBits,
                             int interpolation, int speakerBand, int volume), {
  Module.page.music.start(HEAPU8.slice(bytes, bytes + size), {
    rate, channels, levelBits, interpolation, speakerBand: speakerBand != 0,
  }, volume);
});
EM_JS(void, PageSetVolume, (int volume), { Module.page.music.volume(volume); });
EM_JS(void, PageStopMusic, (), { Module.page.music.stop(); });
// clang-format on

}  // namespace

namespace platform::sound {
namespace {

std::vector<uint8_t> loaded;
bool playing = false;
int volume = 63;

}  // namespace

// The page's libopenmpt reads the module only when it plays, so no more is
// checked here than needs no module reader (the player refuses an oversized
// file before reading it).
bool LoadModule(const uint8_t* data, size_t size, std::string& error) {
  loaded.clear();
  // The mixer in the page tells a file that is no module only when it plays;
  // what the layout shows is reported here, as natively.
  if (!CheckModuleLayout(data, size, error)) return false;
  loaded.assign(data, data + size);
  return true;
}

bool StartMusic(const DeviceSettings& settings) {
  if (playing) return true;
  Device device = settings.device;
  if (device == Device::Automatic) {
    device = DetectDevice(std::getenv("BLASTER"), std::getenv("ULTRASND"), std::getenv("DAC")).best.device;
  }
  if (loaded.empty()) return true;
  if (device == Device::None) {
    loaded.clear();
    return true;
  }
  const DeviceShape shape = ShapeOf(device);
  PageStartMusic(loaded.data(), static_cast<int>(loaded.size()), shape.rate, shape.channels, shape.levelBits,
                 shape.interpolation, shape.speakerBand ? 1 : 0, volume);
  loaded.clear();
  playing = true;
  return true;
}

void SetMasterVolume(uint8_t value) {
  volume = value > 63 ? 63 : value;
  if (playing) PageSetVolume(volume);
}

void StopMusic() {
  if (playing) PageStopMusic();
  playing = false;
  loaded.clear();
}

void ResetSound() {
  StopMusic();
  volume = 63;
}

}  // namespace platform::sound
