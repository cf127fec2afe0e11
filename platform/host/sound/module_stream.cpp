#include "platform/host/sound/module_stream.h"

#include <algorithm>
#include <libopenmpt/libopenmpt.hpp>

namespace platform::sound {

ModuleStream::ModuleStream(std::unique_ptr<openmpt::module> module, const DeviceShape& shape)
    : module_(std::move(module)), shape_(shape), shaper_(shape), resampler_(shape.rate, kOutputRate) {
  module_->set_repeat_count(-1);
  module_->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, shape.interpolation);
  // The devices are PC cards, not the Amiga's sound chip.
  module_->ctl_set_boolean("render.resampler.emulate_amiga", false);
}

ModuleStream::~ModuleStream() = default;

void ModuleStream::RenderBlock() {
  const size_t channels = static_cast<size_t>(shape_.channels);
  const size_t done = channels == 1
                          ? module_->read(shape_.rate, kBlockFrames, mixed_.data())
                          : module_->read_interleaved_stereo(shape_.rate, kBlockFrames, mixed_.data());
  for (size_t i = 0; i < kBlockFrames * channels; ++i) {
    block_[i] = i < done * channels ? FromFloat(mixed_[i]) : 0;
  }
  shaper_.Process(block_.data(), kBlockFrames, volume_.load(std::memory_order_relaxed));
}

void ModuleStream::Render(int16_t* stereo, size_t frames) {
  if (Ended()) {
    std::fill(stereo, stereo + 2 * frames, int16_t{0});
    return;
  }
  const bool mono = shape_.channels == 1;
  for (size_t i = 0; i < frames; ++i) {
    while (position_ >= kBlockFrames) {
      position_ -= kBlockFrames;
      RenderBlock();
    }
    const int16_t* frame = &block_[mono ? position_ : 2 * position_];
    stereo[2 * i] = frame[0];
    stereo[2 * i + 1] = frame[mono ? 0 : 1];
    position_ += static_cast<size_t>(resampler_.Step());
  }
}

}  // namespace platform::sound
