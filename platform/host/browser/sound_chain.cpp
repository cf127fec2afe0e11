// The device chain for the page's audio worklet: the same code as natively
// (platform/machine/sound/device_chain.h), built as a small WebAssembly
// module of its own, which web/music.worklet.js drives between libopenmpt
// and the page's output.
#include <emscripten.h>

#include <vector>

#include "platform/machine/sound/device_chain.h"

namespace {

using platform::sound::Device;
using platform::sound::DeviceChain;

struct PageChain {
  PageChain(Device device, int outputRate, bool cardFilter)
      : shape(platform::sound::ShapeOf(device)), chain(shape, outputRate, cardFilter) {}
  platform::sound::DeviceShape shape;
  DeviceChain chain;
  std::vector<float> input;
  std::vector<int16_t> output;
};

}  // namespace

extern "C" {

// `device` counts as platform::sound::Device does; nullptr for no device.
EMSCRIPTEN_KEEPALIVE PageChain* ChainCreate(int device, int outputRate, int cardFilter) {
  if (device <= static_cast<int>(Device::None) || device > static_cast<int>(Device::GravisUltrasound)) return nullptr;
  return new PageChain(static_cast<Device>(device), outputRate, cardFilter != 0);
}
EMSCRIPTEN_KEEPALIVE void ChainDestroy(PageChain* c) { delete c; }
EMSCRIPTEN_KEEPALIVE int ChainRate(PageChain* c) { return c->shape.rate; }
EMSCRIPTEN_KEEPALIVE int ChainChannels(PageChain* c) { return c->shape.channels; }
EMSCRIPTEN_KEEPALIVE int ChainInterpolation(PageChain* c) { return c->shape.interpolation; }
// Where the next Push reads `frames` mixed frames (floats, the device's channels).
EMSCRIPTEN_KEEPALIVE float* ChainInput(PageChain* c, int frames) {
  c->input.resize(static_cast<size_t>(frames) * c->shape.channels);
  return c->input.data();
}
EMSCRIPTEN_KEEPALIVE void ChainPush(PageChain* c, int frames, int volume) {
  c->chain.Push(c->input.data(), static_cast<size_t>(frames), volume);
}
EMSCRIPTEN_KEEPALIVE int ChainReady(PageChain* c) { return static_cast<int>(c->chain.Ready()); }
// Takes `frames` ready stereo frames; returns where they are (16-bit, interleaved).
EMSCRIPTEN_KEEPALIVE int16_t* ChainTake(PageChain* c, int frames) {
  c->output.resize(2 * static_cast<size_t>(frames));
  c->chain.Take(c->output.data(), static_cast<size_t>(frames));
  return c->output.data();
}
EMSCRIPTEN_KEEPALIVE void ChainEnd(PageChain* c) { c->chain.End(); }
EMSCRIPTEN_KEEPALIVE int ChainEnded(PageChain* c) { return c->chain.Ended() ? 1 : 0; }

}  // extern "C"
