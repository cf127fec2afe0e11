// The module player's sound: one module, one device, rendered whenever the
// host's sink asks for it.
#include "platform/host/sound/music.h"

#include <cstring>
#include <libopenmpt/libopenmpt.hpp>
#include <ostream>

#include "platform/host/sound/module_loading.h"
#include "platform/host/sound/module_stream.h"
#include "platform/machine/sound/shaping.h"

namespace platform::sound {

namespace {

// The mixer's remarks are not the player's to show. The module keeps writing
// to its log for as long as it lives, so the log outlives every module.
std::ostream& QuietLog() {
  static std::ostream* const quiet = new std::ostream(nullptr);
  return *quiet;
}

}  // namespace

NativeMusic::NativeMusic() = default;

NativeMusic::~NativeMusic() {
  Stop();
  FinishClosing();
}

void NativeMusic::SetSink(AudioSink* sink) {
  if (sink != sink_) {
    Stop();
    FinishClosing();
  }
  sink_ = sink;
}

void NativeMusic::FinishClosing() {
  if (!sinkClosing_) return;
  sink_->Finish();
  sinkClosing_ = false;
  playing_.reset();
}

bool NativeMusic::Load(const uint8_t* data, size_t size, std::string& error) {
  loaded_.reset();
  if (!CheckModuleFile(data, size, error)) return false;
  try {
    loaded_ = std::make_unique<openmpt::module>(data, size, QuietLog());
  } catch (const std::exception&) {
    error = "the file is not a module";
    return false;
  }
  return true;
}

bool NativeMusic::Start(const DeviceSettings& settings) {
  if (sinkOpen_) return true;
  FinishClosing();
  if (playing_) return true;
  if (!loaded_) return true;
  if (settings.device == Device::None) {
    loaded_.reset();
    return true;
  }
  playing_ = std::make_unique<ModuleStream>(std::move(loaded_), ShapeOf(settings.device), cardFilter_);
  playing_->SetVolume(volume_);
  if (sink_ == nullptr) return true;
  if (!sink_->Open(*this)) {
    playing_.reset();
    return false;
  }
  sinkOpen_ = true;
  return true;
}

void NativeMusic::SetVolume(uint8_t volume) {
  volume_ = volume > 63 ? 63 : volume;
  if (playing_) playing_->SetVolume(volume_);
}

void NativeMusic::Stop() {
  if (playing_) playing_->End();
  if (sinkOpen_) sinkClosing_ = sink_->Close();
  sinkOpen_ = false;
  // A sink that plays the ramp on still renders the stream.
  if (!sinkClosing_) playing_.reset();
  loaded_.reset();
}

void NativeMusic::Reset() {
  Stop();
  FinishClosing();
  volume_ = 63;
}

void NativeMusic::Render(int16_t* stereo, size_t frames) {
  if (playing_) {
    playing_->Render(stereo, frames);
  } else {
    std::memset(stereo, 0, frames * 2 * sizeof(int16_t));
  }
}

bool NativeMusic::Ended() const { return !playing_ || playing_->Ended(); }

}  // namespace platform::sound
