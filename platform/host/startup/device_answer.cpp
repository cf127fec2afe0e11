#include "platform/host/startup/device_answer.h"

#include <string>

#include "platform/machine/keyboard.h"
#include "platform/machine/player/player_screens.h"
#include "platform/machine/sound/devices.h"

namespace platform {
namespace {

using player::MenuWaiting;

// The menu's digit for a device: the first entry is the automatic
// detection, then the table's devices in order.
KeyCode EntryKey(std::string_view device) {
  const auto table = sound::DeviceTable();
  const sound::DeviceRow* row = sound::FindDevice(device);
  const size_t entry = device == kAutomaticDetection || row == nullptr ? 1 : size_t(row - table.data()) + 2;
  static_assert(std::size(sound::kDeviceTable) + 1 <= 9, "every device's entry has a digit");
  return *KeyFromName(std::string(1, char('0' + entry)));
}

class DeviceAnswer final : public FrontEnd {
 public:
  DeviceAnswer(std::unique_ptr<FrontEnd> inner, std::string_view device)
      : inner_(std::move(inner)), entry_(EntryKey(device)) {}

  int64_t Now() override { return inner_->Now(); }
  void SleepUntil(int64_t time) override {
    inner_->SleepUntil(time);
    NoteUsersKey();
  }
  void Retrace(int64_t tick, const Picture& picture) override {
    inner_->Retrace(tick, picture);
    NoteUsersKey();
  }
  bool Shutdown() override { return inner_->Shutdown(); }

  void KeyWanted() override {
    const MenuWaiting menu = player::WaitingMenu();
    switch (state_) {
      case State::BeforeMenu:
        if (menu != MenuWaiting::Devices) break;
        state_ = State::Showing;
        shownSince_ = inner_->Now();
        return;
      case State::Showing:
        if (menu != MenuWaiting::Devices) break;
        // Returning here keeps the inner front-end from answering the menu while it is being
        // shown.
        if (inner_->Now() - shownSince_ < kDeviceMenuShownFor) return;
        KeyboardPush(entry_);
        // Leaving Showing right after the push keeps NoteUsersKey from taking this key for the
        // user's.
        state_ = State::Typed;
        return;
      case State::Typed:
        // Set before the test, so Enter is typed at most once.
        state_ = State::Done;
        if (menu != MenuWaiting::Settings) break;
        KeyboardPush(kKeyEnter);
        return;
      case State::Done: break;
    }
    inner_->KeyWanted();
  }

 private:
  enum class State { BeforeMenu, Showing, Typed, Done };

  // A key that came while the menu was shown is the user's own answer.
  void NoteUsersKey() {
    if (state_ == State::Showing && KeyPressed()) state_ = State::Done;
  }

  std::unique_ptr<FrontEnd> inner_;
  KeyCode entry_;
  State state_ = State::BeforeMenu;
  int64_t shownSince_ = 0;
};

}  // namespace

std::unique_ptr<FrontEnd> WithDeviceAnswer(std::unique_ptr<FrontEnd> frontEnd, std::string_view device) {
  return std::make_unique<DeviceAnswer>(std::move(frontEnd), device);
}

}  // namespace platform
