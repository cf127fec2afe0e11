// The browser front-end: the machine's picture goes to the page's canvas at
// every retrace, keys come from the page, and each wait of the show returns
// to the browser (Asyncify) until its time has come. The page (web/page.js)
// is the object Module.page; these calls are its whole interface.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/picture/cp437.h"
#include "platform/machine/console.h"
#include "platform/host/host.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/runtime.h"
#include "platform/machine/show_marker.h"
#include "platform/host/picture/text_render.h"
#include "platform/machine/vga.h"

namespace {

// clang-format off
EM_JS(int, PagePaced, (), { return Module.page.paced ? 1 : 0; });
EM_JS(double, PageMilliseconds, (), { return performance.now(); });
EM_ASYNC_JS(void, PageSleepUntil, (double milliseconds), { await Module.page.sleepUntil(milliseconds); });
EM_ASYNC_JS(void, PageWaitForKey, (), { await Module.page.waitForKey(); });
EM_JS(int, PageNextKey, (char* name, int size), {
  const key = Module.page.nextKey();
  if (key === undefined) return 0;
  stringToUTF8(key, name, size);
  return 1;
});
EM_JS(void, PagePresent, (const uint8_t* rgba, int width, int height, double tick, const char* text,
                          const char* effect, int frame), {
  Module.page.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, tick,
                      text ? UTF8ToString(text) : null, effect ? UTF8ToString(effect) : null, frame);
});
EM_JS(void, PageFinished, (int status), { Module.page.finished(status); });
// clang-format on

}  // namespace

namespace platform {
namespace {

// The longest the show keeps the page from painting and taking keys.
constexpr double kYieldMilliseconds = 16;
constexpr size_t kTextCells = size_t{kTextRows} * kTextColumns;

class BrowserFrontEnd final : public FrontEnd {
 public:
  BrowserFrontEnd() : paced_(PagePaced() != 0), start_(PageMilliseconds()), lastYield_(start_) {}

  // Paced: the page's clock. Unpaced: a clock that moves only when the show
  // waits, as the headless one does, so that runs repeat exactly.
  int64_t Now() override {
    if (!paced_) return virtualNow_;
    return static_cast<int64_t>((PageMilliseconds() - start_) * kUnitsPerMillisecond);
  }

  void SleepUntil(int64_t time) override {
    if (paced_) {
      const double until = start_ + static_cast<double>(time) / kUnitsPerMillisecond;
      while (PageMilliseconds() < until) Yield(until);
    } else {
      virtualNow_ = std::max(virtualNow_, time);
    }
    // A show that runs unpaced, or behind its time, still lets the page paint.
    if (PageMilliseconds() - lastYield_ >= kYieldMilliseconds) Yield(0);
    TakeKeys();
  }

  void Retrace(int64_t tick) override { Present(static_cast<double>(tick)); }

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
    Present(-1);
    PageFinished(CurrentExit().exitCode);
    return true;
  }

 private:
  void Yield(double untilMilliseconds) {
    PageSleepUntil(untilMilliseconds);
    lastYield_ = PageMilliseconds();
  }

  void TakeKeys() {
    std::array<char, 16> name{};
    while (PageNextKey(name.data(), static_cast<int>(name.size())) != 0) {
      if (const std::optional<KeyCode> key = KeyFromName(name.data())) KeyboardPush(*key);
    }
  }

  void Present(double tick) {
    const VgaState& vga = Vga();
    if (vga.mode == kModeGraphics) {
      textShown_.reset();
      PresentGraphics(vga);
      PagePresent(rgba_.data(), kGraphicsWidth, kGraphicsHeight, tick, nullptr, MarkedEffect(), MarkedEffectFrame());
      return;
    }
    const TextCell* cells = &Text().cells[0][0];
    const char* text = nullptr;
    if (!textShown_ || !std::equal(cells, cells + kTextCells, textShown_->begin())) {
      RenderText();
      textShown_.emplace(cells, cells + kTextCells);
      textUtf8_ = TextScreenUtf8(Text(), true);
      text = textUtf8_.c_str();
    }
    PagePresent(rgba_.data(), kTextPixelWidth, kTextPixelHeight, tick, text, nullptr, 0);
  }

  void PresentGraphics(const VgaState& vga) {
    std::array<uint32_t, 256> colours;
    for (int i = 0; i < 256; ++i) {
      const Rgb6 c = vga.dac[i];
      // RGBA bytes in memory order on a little-endian machine.
      colours[i] = 0xFF000000u | uint32_t{Widen6(c.blue)} << 16 | uint32_t{Widen6(c.green)} << 8 | Widen6(c.red);
    }
    rgba_.resize(size_t{kVisibleBytes} * 4);
    for (uint32_t i = 0; i < kVisibleBytes; ++i) {
      const uint32_t colour = colours[vga.window[i]];
      std::copy_n(reinterpret_cast<const uint8_t*>(&colour), 4, &rgba_[size_t{i} * 4]);
    }
  }

  void RenderText() {
    std::vector<uint8_t> rgb(size_t{kTextPixelWidth} * kTextPixelHeight * 3);
    RenderTextScreen(Text(), rgb.data());
    rgba_.resize(size_t{kTextPixelWidth} * kTextPixelHeight * 4);
    for (size_t i = 0, n = rgb.size() / 3; i < n; ++i) {
      rgba_[4 * i] = rgb[3 * i];
      rgba_[4 * i + 1] = rgb[3 * i + 1];
      rgba_[4 * i + 2] = rgb[3 * i + 2];
      rgba_[4 * i + 3] = 0xFF;
    }
  }

  const bool paced_;
  const double start_;
  double lastYield_;
  int64_t virtualNow_ = 0;
  std::vector<uint8_t> rgba_;
  // The cells the picture shows; a screen that stays is not drawn again.
  std::optional<std::vector<TextCell>> textShown_;
  std::string textUtf8_;
};

}  // namespace

std::unique_ptr<FrontEnd> MakeFrontEnd(const Options& options, std::string& error) {
  if (options.headless) {
    error = "--headless is not available in the browser";
    return nullptr;
  }
  return std::make_unique<BrowserFrontEnd>();
}

}  // namespace platform
