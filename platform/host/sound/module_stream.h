// A loaded module played through a device's shape: rendered by libopenmpt at
// the device's rate, heard through the device's chain as one 44100 Hz,
// 16-bit stereo stream.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/machine/sound/device_chain.h"
#include "platform/machine/sound/shaping.h"

namespace openmpt {
class module;
}

namespace platform::sound {

class ModuleStream {
 public:
  // Takes the module over and sets it to loop for ever. `cardFilter` false:
  // the devices without their cards' output stages.
  ModuleStream(std::unique_ptr<openmpt::module> module, const DeviceShape& shape, bool cardFilter = true);
  ~ModuleStream();
  ModuleStream(const ModuleStream&) = delete;
  ModuleStream& operator=(const ModuleStream&) = delete;

  // Writes `frames` interleaved stereo frames at kOutputRate. Allocates
  // nothing and takes no lock: the audio device's thread calls it.
  void Render(int16_t* stereo, size_t frames);
  // 0 to 63; from any thread, heard from the next block on.
  void SetVolume(int volume) { volume_.store(volume, std::memory_order_relaxed); }
  // The music stops: from any thread; Render ramps down to silence.
  void End() { ending_.store(true, std::memory_order_relaxed); }
  // True once the ramp is over; from any thread.
  bool Ended() const { return ended_.load(std::memory_order_acquire); }

 private:
  static constexpr size_t kBlockFrames = 256;
  void RenderBlock();

  std::unique_ptr<openmpt::module> module_;
  DeviceShape shape_;
  DeviceChain chain_;
  std::atomic<int> volume_{63};
  std::atomic<bool> ending_{false};
  std::atomic<bool> ended_{false};
  std::array<float, kBlockFrames * 2> mixed_{};
};

}  // namespace platform::sound
