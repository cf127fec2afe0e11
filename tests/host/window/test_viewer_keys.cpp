// The viewer's keys as the window reads them from their table
// (platform/host/viewer_keys.json): every row's keys act as a keyboard gives
// them, no other key does, and none is a key the show's menus read.
#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/host/window/sdl_keys.h"
#include "platform/host/window/viewer_keys.h"
#include "viewer_key_names.h"

namespace platform {
namespace {

using testing_support::PressedKey;

std::optional<PressedKey> AsPressed(std::string_view name) { return testing_support::PressedKeyOfName(name); }

std::string Named(std::optional<ViewerAction> action) {
  if (!action) return "none";
  for (const ViewerKeyRow& row : ViewerKeyRows())
    if (row.action == *action) return std::string(row.name);
  return "an action without a row";
}

TEST(ViewerKeys, EveryActionHasOneRowWithKeysInTheWindowAndThePage) {
  const ViewerAction actions[] = {ViewerAction::kPause,      ViewerAction::kMute,          ViewerAction::kFullscreen,
                                  ViewerAction::kScreenshot, ViewerAction::kRawScreenshot, ViewerAction::kVolumeUp,
                                  ViewerAction::kVolumeDown};
  ASSERT_EQ(ViewerKeyRows().size(), std::size(actions));
  std::set<std::string_view> names;
  for (const ViewerAction action : actions) {
    int rows = 0;
    for (const ViewerKeyRow& row : ViewerKeyRows()) {
      if (row.action != action) continue;
      ++rows;
      EXPECT_TRUE(names.insert(row.name).second) << row.name;
      EXPECT_FALSE(row.does.empty()) << row.name;
      EXPECT_FALSE(row.window[0].empty()) << row.name << " has no key in the window";
      EXPECT_FALSE(row.page[0].empty()) << row.name << " has no key in the page";
    }
    EXPECT_EQ(rows, 1) << Named(action);
  }
  EXPECT_GT(ViewerVolumeStep(), 0);
  EXPECT_LE(ViewerVolumeStep(), 50);
}

// Each row's window keys, and with Caps Lock and Num Lock on; never with
// Ctrl or the system key held.
TEST(ViewerKeys, EveryWindowKeyOfTheTableDoesItsAction) {
  for (const ViewerKeyRow& row : ViewerKeyRows()) {
    for (const std::string_view name : row.window) {
      if (name.empty()) continue;
      SCOPED_TRACE(std::string(row.name) + " by " + std::string(name));
      const std::optional<PressedKey> pressed = AsPressed(name);
      ASSERT_TRUE(pressed) << "a key name this test does not know";
      EXPECT_EQ(Named(ViewerActionForKey(pressed->code, pressed->mod)), row.name);
      EXPECT_EQ(Named(ViewerActionForKey(pressed->code, pressed->mod | KMOD_CAPS | KMOD_NUM)), row.name);
      EXPECT_EQ(Named(ViewerActionForKey(pressed->code, pressed->mod | KMOD_LCTRL)), "none");
      EXPECT_EQ(Named(ViewerActionForKey(pressed->code, pressed->mod | KMOD_RGUI)), "none");
    }
  }
}

// The rules for what the table does not name: the keypad's twins, either
// Shift where the table names none, Alt only where it is named.
TEST(ViewerKeys, KeysAsAKeyboardGivesThem) {
  struct Case {
    SDL_Keycode code;
    Uint16 mod;
    const char* action;
  };
  const Case cases[] = {
      {SDLK_p, KMOD_RSHIFT, "pause"},
      {SDLK_p, KMOD_LALT, "none"},
      {SDLK_PAUSE, KMOD_LSHIFT, "pause"},
      {SDLK_F12, KMOD_RSHIFT, "rawScreenshot"},
      {SDLK_F12, KMOD_LALT, "none"},
      {SDLK_KP_ENTER, KMOD_RALT, "fullscreen"},
      {SDLK_RETURN, KMOD_NONE, "none"},
      {SDLK_f, KMOD_LSHIFT, "fullscreen"},
      {SDLK_KP_PLUS, KMOD_NONE, "volumeUp"},
      {SDLK_EQUALS, KMOD_LSHIFT, "volumeUp"},  // + on a US keyboard
      {SDLK_KP_MINUS, KMOD_NONE, "volumeDown"},
      {SDLK_s, KMOD_NONE, "none"},  // the page's F12
      {SDLK_x, KMOD_NONE, "none"},
      {SDLK_1, KMOD_NONE, "none"},
      {SDLK_UP, KMOD_NONE, "none"},
      {SDLK_ESCAPE, KMOD_NONE, "none"},
      {SDLK_F1, KMOD_NONE, "none"},
      {SDLK_c, KMOD_LCTRL, "none"},
      {SDLK_m, KMOD_LCTRL, "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(Named(ViewerActionForKey(c.code, c.mod)), c.action) << SDL_GetKeyName(c.code);
}

// The device menu reads the arrows, Enter, Esc and the digits, its further
// menu the arrows, Enter and Esc: no viewer key, in the window or the page,
// is one of them (Alt+Enter is not the menus' Enter).
TEST(ViewerKeys, NoneIsAKeyTheShowsMenusRead) {
  const std::set<std::string_view> menuKeys = {"Up", "Down", "Left", "Right", "Enter", "Esc", "Escape", "1",
                                               "2",  "3",    "4",    "5",     "6",     "7",   "8",      "9"};
  for (const ViewerKeyRow& row : ViewerKeyRows()) {
    for (const auto& keys : {row.window, row.page}) {
      for (const std::string_view name : keys) {
        if (name.starts_with("Alt+")) continue;
        const std::string_view key = name.starts_with("Shift+") ? name.substr(6) : name;
        EXPECT_FALSE(menuKeys.count(key)) << row.name << ": " << name;
      }
    }
  }
}

}  // namespace
}  // namespace platform
