// platform/host/browser/: the machine on a web page: the page's front-end and its music (web/ is the page).
//
// The browser front-end: the machine's picture goes to the page's canvas at
// every retrace, keys come from the page, and each wait of the show returns
// to the browser (Asyncify) until its time has come. The page (web/page.js)
// is the object Module.page; these calls are its whole interface.
#include <emscripten.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/browser/web_frontend.h"
#include "platform/host/browser/web_music.h"
#include "platform/host/host.h"
#include "platform/host/picture/cp437.h"
#include "platform/host/picture/palette.h"
#include "platform/host/picture/scaler.h"
#include "platform/host/picture/text_render.h"
#include "platform/machine/console.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/runtime.h"
#include "platform/machine/virtual_clock.h"

namespace {

// clang-format off
EM_JS(int, PagePaced, (), { return Module.page.paced ? 1 : 0; });
// The show's time as the page runs it (the music's while it plays), and the
// page's own clock, which only says how long the show has kept it busy.
EM_JS(double, PageShowTime, (), { return Module.page.now(); });
EM_JS(double, PageMilliseconds, (), { return performance.now(); });
EM_ASYNC_JS(void, PageWaitUntil, (double milliseconds), { await Module.page.waitUntil(milliseconds); });
EM_ASYNC_JS(void, PageYield, (), { await Module.page.yield(); });
EM_ASYNC_JS(void, PageWaitForKey, (), { await Module.page.waitForKey(); });
EM_JS(int, PageNextKey, (char* name, int size), {
  const key = Module.page.nextKey();
  if (key === undefined) return 0;
  stringToUTF8(key, name, size);
  return 1;
});
// The picture stays in the show's memory until the next new one; the page
// reads it only when it draws: its colour indices (one byte a pixel) and its
// 256 colours as RGBA words. `serial` tells pictures apart; `held` marks the
// screen shown while the music cannot yet be heard, which no retrace shows.
// A new text screen comes with its text (row by row) and each row's
// attribute at the column where the menus' entries begin (two hex digits a
// row), which tells the chosen entry by its colours.
EM_JS(void, PagePresent, (const uint8_t* indices, const uint32_t* colours, int width, int height, double tick,
                          double serial, const char* text, const char* rows, const char* effect, int frame,
                          int held), {
  Module.page.present({
    width, height, serial,
    indices: () => HEAPU8.subarray(indices, indices + width * height),
    colours: () => HEAPU32.subarray(colours >> 2, (colours >> 2) + 256),
  }, tick, text ? UTF8ToString(text) : null, effect ? UTF8ToString(effect) : null, frame, held !== 0,
  rows ? UTF8ToString(rows) : null);
});
EM_JS(void, PageFinished, (int status), { Module.page.finished(status); });
// clang-format on

}  // namespace

namespace platform {
namespace {

// The longest the show keeps the page from painting and taking keys.
constexpr double kYieldMilliseconds = 16;

// The column where the player's menus write their entries and fields.
constexpr int kEntryColumn = 4;

// Each row's attribute at the entries' column, as two hex digits a row.
std::string RowAttributes(const TextCells& cells) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string rows;
  for (const auto& row : cells) {
    const uint8_t attribute = row[kEntryColumn].attribute;
    rows += kHex[attribute >> 4];
    rows += kHex[attribute & 0xF];
  }
  return rows;
}

// The text colours' components are 0, 85, 170 or 255: the top two bits of
// each tell the 16 apart.
int TextColourKey(const uint8_t* rgb) { return (rgb[0] >> 6) << 4 | (rgb[1] >> 6) << 2 | rgb[2] >> 6; }
std::array<uint8_t, 64> TextColourIndex() {
  std::array<uint8_t, 64> index{};
  for (uint8_t i = 0; i < 16; ++i) {
    const Rgb8 c = kTextColours[i];
    const uint8_t rgb[3] = {c.red, c.green, c.blue};
    index[TextColourKey(rgb)] = i;
  }
  return index;
}

class BrowserFrontEnd;
// The page's front-end while it runs.
BrowserFrontEnd* thePage = nullptr;

// Machine time moves only when the show waits, and never runs ahead of the
// page's show time: paced, each wait returns to the page until the page's
// clock (the music, else its own) has reached it, and the page resumes it
// from an animation frame; a show that is behind runs every retrace that is
// due at once. The machine's own work takes no machine time, as headless, so
// a late timer or a busy page delays only the pictures, never the show.
class BrowserFrontEnd final : public FrontEnd {
 public:
  BrowserFrontEnd() : paced_(PagePaced() != 0), lastYield_(PageMilliseconds()) { thePage = this; }
  ~BrowserFrontEnd() override {
    if (thePage == this) thePage = nullptr;
  }

  int64_t Now() override { return clock_.Now(); }

  void SleepUntil(int64_t time) override {
    if (paced_) {
      const double until = static_cast<double>(time) / kUnitsPerMillisecond;
      if (PageShowTime() < until) {
        PageWaitUntil(until);
        lastYield_ = PageMilliseconds();
      }
    }
    clock_.AdvanceTo(time);
    // A show that runs unpaced, or behind its time, still lets the page paint.
    if (PageMilliseconds() - lastYield_ >= kYieldMilliseconds) {
      PageYield();
      lastYield_ = PageMilliseconds();
    }
    TakeKeys();
  }

  void Retrace(int64_t tick, const Picture& picture) override { Present(static_cast<double>(tick), picture); }

  // Unpaced time does not run while the show waits for a person.
  void KeyWanted() override {
    if (paced_) return;
    while (!KeyPressed()) {
      PageWaitForKey();
      lastYield_ = PageMilliseconds();
      TakeKeys();
    }
  }

  // What the machine shows at its end stays on the page.
  bool Shutdown() override {
    Present(-1, TakePicture());
    PageFinished(CurrentExit().exitCode);
    return true;
  }

  // The screen as the machine holds it now, for the page to show until the
  // music it has just started can be heard.
  void PresentHeld() {
    TakePicture(held_);
    Present(static_cast<double>(Now() / kUnitsPerTick), held_, true);
  }

 private:
  void TakeKeys() {
    std::array<char, 16> name{};
    while (PageNextKey(name.data(), static_cast<int>(name.size())) != 0) {
      if (const std::optional<KeyCode> key = KeyFromName(name.data())) KeyboardPush(*key);
    }
  }

  // The page gets the picture at its own size as colour indices and their
  // colours; a picture it already has is not converted again, and its text
  // only comes with a new one.
  void Present(double tick, const Picture& picture, bool held = false) {
    const PictureSize size = NativeSize(picture);
    const char* text = nullptr;
    const char* rows = nullptr;
    const bool graphics = picture.mode == kModeGraphics;
    if (picture.serial != shown_) {
      shown_ = picture.serial;
      if (graphics) {
        const Palette8 palette = WidenPalette(picture.colours);
        for (size_t i = 0; i < palette.size(); ++i) colours_[i] = Rgba(palette[i]);
      } else {
        DrawText(picture.cells);
        textUtf8_ = TextScreenUtf8(picture.cells, true);
        text = textUtf8_.c_str();
        rowAttributes_ = RowAttributes(picture.cells);
        rows = rowAttributes_.c_str();
      }
    }
    PagePresent(graphics ? picture.pixels.data() : textIndices_.data(), colours_.data(), size.width, size.height, tick,
                static_cast<double>(picture.serial), text, rows, picture.effect, picture.effectFrame, held ? 1 : 0);
  }

  // The text screen as the VGA draws it, in the indices of its 16 colours.
  void DrawText(const TextCells& cells) {
    static const std::array<uint8_t, 64> index = TextColourIndex();
    std::vector<uint8_t> rgb(size_t(kTextPixelWidth) * kTextPixelHeight * 3);
    RenderTextScreen(cells, rgb.data());
    textIndices_.resize(size_t(kTextPixelWidth) * kTextPixelHeight);
    for (size_t i = 0; i < textIndices_.size(); ++i) textIndices_[i] = index[TextColourKey(&rgb[3 * i])];
    colours_.fill(Rgba({0, 0, 0}));
    for (int i = 0; i < 16; ++i) colours_[i] = Rgba(kTextColours[i]);
  }

  // RGBA bytes in memory order on a little-endian machine.
  static uint32_t Rgba(Rgb8 c) { return 0xFF000000u | uint32_t{c.blue} << 16 | uint32_t{c.green} << 8 | c.red; }

  const bool paced_;
  double lastYield_;  // the page's clock when the show last let it run
  VirtualClock clock_;
  std::array<uint32_t, 256> colours_{};
  std::vector<uint8_t> textIndices_;
  Picture held_;       // the screen shown while the music loads
  int64_t shown_ = 0;  // the serial of the picture in colours_ (and textIndices_)
  std::string textUtf8_;
  std::string rowAttributes_;
};

}  // namespace

void PresentScreenBeforeMusic() {
  if (thePage != nullptr) thePage->PresentHeld();
}

Host MakeHost(const HostSettings& settings, std::string& error) {
  if (settings.headless) {
    error = "--headless is not available in the browser";
    return {MakePageMusic(), nullptr};
  }
  return {MakePageMusic(), std::make_unique<BrowserFrontEnd>()};
}

}  // namespace platform
