/*
 * Turns a module into output samples on demand: fixed blocks are rendered at the device's rate,
 * pushed through the device's chain and taken out at the output rate in the lengths the caller
 * asks for. Other threads reach the running stream through atomics alone: the volume, the wish to
 * end and the sign that it has ended.
 */
#include "platform/host/sound/module_stream.h"

#include <algorithm>
#include <libopenmpt/libopenmpt.hpp>

namespace platform::sound {

ModuleStream::ModuleStream(std::unique_ptr<openmpt::module> module, const DeviceShape& shape, bool cardFilter)
    : module_(std::move(module)), shape_(shape), chain_(shape, kOutputRate, cardFilter) {
  module_->set_repeat_count(-1);
  module_->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, shape.interpolation);
  // The devices are PC cards, not the Amiga's sound chip.
  module_->ctl_set_boolean("render.resampler.emulate_amiga", false);
}

ModuleStream::~ModuleStream() = default;

void ModuleStream::RenderBlock() {
  const size_t channels = static_cast<size_t>(shape_.channels);
  const size_t done = channels == 1 ? module_->read(shape_.rate, kBlockFrames, mixed_.data())
                                    : module_->read_interleaved_stereo(shape_.rate, kBlockFrames, mixed_.data());
  // A short read would leave old samples behind: at 100 of 256 stereo frames, floats 200 to 511
  // are silenced.
  std::fill(mixed_.begin() + static_cast<std::ptrdiff_t>(done * channels), mixed_.end(), 0.0f);
  chain_.Push(mixed_.data(), kBlockFrames, volume_.load(std::memory_order_relaxed));
}

void ModuleStream::Render(int16_t* stereo, size_t frames) {
  if (ended_.load(std::memory_order_relaxed)) {
    std::fill(stereo, stereo + 2 * frames, int16_t{0});
    return;
  }
  if (ending_.load(std::memory_order_relaxed)) chain_.End();
  while (frames > 0) {
    // What a block leaves over stays in the chain for the next call.
    if (chain_.Ready() == 0) RenderBlock();
    const size_t now = std::min(frames, chain_.Ready());
    chain_.Take(stereo, now);
    stereo += 2 * now;
    frames -= now;
  }
  if (chain_.Ended()) ended_.store(true, std::memory_order_release);
}

}  // namespace platform::sound
