#include "platform/host/window/window_frontend.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/host/exit_status.h"
#include "platform/host/picture/scaler.h"
#include "platform/host/picture/png_writer.h"
#include "platform/os/system.h"
#include "platform/host/window/audio_device.h"
#include "platform/host/window/display_loss.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/virtual_clock.h"
#include "platform/host/window/presenter.h"
#include "platform/host/window/sdl_keys.h"
#include "platform/host/window/viewer_keys.h"
#include "platform/host/window/window_layout.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// How often a resize is checked for while waiting for it.
constexpr auto kEventInterval = std::chrono::milliseconds(2);
// The longest one sleep of a wait: the show's clock may stand meanwhile,
// waiting for the sound, and then moves on by itself.
constexpr auto kLongestSleep = std::chrono::milliseconds(4);
// How long a large window waits for the window manager's frame.
constexpr auto kFrameWait = std::chrono::milliseconds(500);
// How long the title tells of a screenshot.
constexpr auto kNoticeTime = std::chrono::seconds(3);
constexpr const char* kTitle = "tessarine";
constexpr int64_t kUnitsPerSecond = kUnitsPerMillisecond * 1000;

// A Wayland compositor is reached through WAYLAND_DISPLAY (a path, or a name
// in XDG_RUNTIME_DIR) or WAYLAND_SOCKET. Without them SDL's try of it can only
// fail, and the Wayland library's complaint would come before the program's
// own line; the other drivers are tried as SDL would.
void LeaveOutUnreachableWayland() {
  if (std::getenv("SDL_VIDEODRIVER") != nullptr || std::getenv("XDG_RUNTIME_DIR") != nullptr ||
      std::getenv("WAYLAND_SOCKET") != nullptr)
    return;
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (display != nullptr && display[0] == '/') return;
  std::string drivers;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const std::string name = SDL_GetVideoDriver(i);
    if (name == "wayland") continue;
    if (!drivers.empty()) drivers += ',';
    drivers += name;
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}

class WindowFrontEnd final : public FrontEnd {
 public:
  WindowFrontEnd(const WindowSettings& settings, sound::NativeMusic* music)
      : vsync_(settings.vsync),
        verbose_(settings.verbose),
        scale_(settings.scale),
        width_(settings.width),
        height_(settings.height),
        screenshotFolder_(settings.screenshotFolder),
        clock_(Clock::now(), sound::kOutputRate,
               [verbose = settings.verbose](const std::string& what) {
                 if (verbose) std::fprintf(stderr, "tessarine: %s\n", what.c_str());
               }),
        music_(music) {
    if (music_ != nullptr) music_->SetSink(&audio_);
    audio_.OnNoOutput([this] { ShowTitle(""); });
  }
  ~WindowFrontEnd() override {
    if (music_ != nullptr) music_->SetSink(nullptr);
    Shutdown();
  }

  bool Open(bool fullscreen, std::string& error);

  // The machine's time moves only as the show waits; the waits follow the
  // show's clock, so the machine's work takes none of it, as headless.
  int64_t Now() override { return machine_.Now(); }
  void SleepUntil(int64_t time) override;
  void Retrace(int64_t tick, const Picture& picture) override;
  bool Shutdown() override;

  std::optional<WindowPixels> ReadPixels();
  bool Resize(int width, int height);
  std::string Title() const { return window_ != nullptr ? SDL_GetWindowTitle(window_) : ""; }
  int64_t Presented() const { return presented_; }
  // Where the show's clock stands: the music as heard, else the steady clock.
  int64_t ShowTime() { return clock_.Now(Clock::now()); }

 private:
  void PumpEvents();
  void HandleEvent(const SDL_Event& event);
  void HandleKey(const SDL_KeyboardEvent& key);
  // The viewer's keys (viewer_keys.h).
  void Act(ViewerAction action);
  void ToggleFullscreen();
  // Time and the music stand still until pressed again.
  void TogglePause();
  // What is heard: silent, or louder or softer by `step` percent; the music
  // plays on as before.
  void ToggleMute();
  void ChangeVolume(int step);
  void UpdateHeard();
  void HoldWhilePaused();
  // The picture as the window shows it, or `raw` as the capture writes it.
  // Numbered, in the folder the program started in.
  void SaveScreenshot(bool raw);
  // The PNG, and what it holds ("as seen 960x720", "raw 320x200").
  std::vector<uint8_t> ScreenshotPng(const Picture& picture, bool raw, std::string& what) const;
  void ShowTitle(const std::string& notice);
  // --size and --window within the desktop's usable area and the window
  // manager's frame, once known; a reduced size is said on stderr.
  void KeepWithinDesktop(const SDL_Rect& usable, WindowSize asked, WindowSize opened, bool fullscreen);

  const bool vsync_;
  const bool verbose_;
  const ScaleSettings scale_;
  const int width_, height_;  // asked for; 0 leaves it to the desktop
  const std::string screenshotFolder_;
  sound::SoundClock clock_;
  VirtualClock machine_;
  // The wait before this retrace found the show a whole retrace late: the
  // picture is dropped, as the next one is due already.
  bool behind_ = false;
  int64_t presented_ = -1;
  bool paused_ = false;
  bool muted_ = false;
  int volume_ = 100;  // percent
  // The text a viewer's key types, which comes after it, is not the show's.
  bool swallowText_ = false;
  const Picture* shown_ = nullptr;
  std::optional<Clock::time_point> noticeUntil_;
  bool videoStarted_ = false;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<Presenter> presenter_;
  int sizeChanges_ = 0;
  sound::NativeMusic* music_;
  AudioDevice audio_{&clock_, [this] { return machine_.Now(); }};
};

bool WindowFrontEnd::Open(bool fullscreen, std::string& error) {
  // Ctrl+C and SIGTERM belong to the program, not to SDL's quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  // On Windows, the title bar and task bar show the program's own icon (its
  // resource 1) rather than the system's default.
  SDL_SetHint(SDL_HINT_WINDOWS_INTRESOURCE_ICON, "1");
  SDL_SetHint(SDL_HINT_WINDOWS_INTRESOURCE_ICON_SMALL, "1");
  // On Windows, the window in the display's own pixels on every monitor (the
  // manifest declares the program per-monitor aware; SDL asks the same where
  // it can still be asked), with SDL's sizes in pixels as on Linux: --window
  // 960x720 is 960x720 pixels at any scale of the display, the desktop's
  // size that picks the window's is its size in pixels, and Windows never
  // stretches the picture, so that the sharp and integer scalers draw the
  // display's real pixels.
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_SCALING, "0");
  // The window's class (X11) and app id (Wayland): the desktop entry's StartupWMClass; a user's own value stands.
  os::SetEnvironmentDefault("SDL_VIDEO_X11_WMCLASS", "org.example.Tessarine");
  LeaveOutUnreachableWayland();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot start the video: ") + SDL_GetError();
    return false;
  }
  videoStarted_ = true;
  // Without a display SDL falls back to a driver that shows nothing; the
  // show would then wait in a menu that nobody sees.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (driver.empty() || driver == "offscreen" || driver == "dummy" || driver == "evdev") {
    error = "cannot open a window: no display to show it on (SDL's video driver is \"" + driver + "\")";
    return false;
  }
  if (driver == "x11") EndPromptlyOnLostDisplay();

  SDL_Rect usable{0, 0, 1024, 768};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  const int scale = WindowScale(usable.w, usable.h);
  const int askedWidth = width_ > 0 ? std::max(width_, kWindowUnitWidth) : kWindowUnitWidth * scale;
  const int askedHeight = height_ > 0 ? std::max(height_, kWindowUnitHeight) : kWindowUnitHeight * scale;
  // Within the desktop, before its frame is known.
  const WindowSize opened = FitWindow(askedWidth, askedHeight, usable.w, usable.h);
  const auto [width, height] = opened;
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // The CRT shader draws into an OpenGL window; without OpenGL, a plain one.
  if (scale_.crt)
    window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               flags | SDL_WINDOW_OPENGL);
  if (window_ == nullptr)
    window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (window_ == nullptr) {
    error = std::string("cannot open the window: ") + SDL_GetError();
    return false;
  }
  if (fullscreen) SDL_ShowCursor(SDL_DISABLE);

  // Which way the picture goes: see presenter.h.
  std::string notOnGpu;
  if (scale_.crt && (SDL_GetWindowFlags(window_) & SDL_WINDOW_OPENGL) != 0)
    presenter_ = MakeShaderPresenter(window_, vsync_, true, scale_, notOnGpu);
  if (!presenter_) presenter_ = MakeRendererPresenter(window_, vsync_, true, scale_, notOnGpu);
  if (!presenter_) presenter_ = MakeSurfacePresenter(window_, scale_);
  if (!presenter_) presenter_ = MakeRendererPresenter(window_, vsync_, false, scale_, error);
  if (!presenter_) return false;
  // Only now: a renderer on OpenGL makes the window anew, without the hint.
  SDL_SetWindowMinimumSize(window_, kWindowUnitWidth, kWindowUnitHeight);
  KeepWithinDesktop(usable, {askedWidth, askedHeight}, opened, fullscreen);
  if (verbose_) {
    int pixelsWide = 0, pixelsHigh = 0;
    float dpi = 0;
    SDL_GetWindowSizeInPixels(window_, &pixelsWide, &pixelsHigh);
    if (SDL_GetDisplayDPI(std::max(0, SDL_GetWindowDisplayIndex(window_)), &dpi, nullptr, nullptr) != 0) dpi = 0;
    std::fprintf(stderr, "tessarine: the window is %dx%d pixels, on a display of %.0f dpi\n", pixelsWide, pixelsHigh,
                 dpi);
  }
  SDL_StartTextInput();
  // The show starts once the window can show it.
  clock_.Restart(Clock::now());
  return true;
}

bool WindowFrontEnd::Shutdown() {
  presenter_.reset();
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  window_ = nullptr;
  // The sound keeps its own subsystem; only the video ends here.
  if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  videoStarted_ = false;
  return true;
}

void WindowFrontEnd::SleepUntil(int64_t time) {
  // A show that is behind is not held: a time already past returns at once,
  // and the machine runs the retraces that are due without showing them all.
  PumpEvents();
  for (;;) {
    HoldWhilePaused();
    const int64_t left = time - ShowTime();
    if (left <= 0) break;
    // Asleep until an event comes (SDL looks for them first) or the whole
    // milliseconds are over, then the fraction that is left.
    const auto sleep = std::min<Clock::duration>(
        kLongestSleep, std::chrono::nanoseconds(std::min(left, kUnitsPerSecond) * 1'000'000'000 / kUnitsPerSecond + 1));
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(sleep).count();
    SDL_Event event;
    if (milliseconds == 0) {
      std::this_thread::sleep_for(sleep);
    } else if (SDL_WaitEventTimeout(&event, int(milliseconds)) == 1) {
      HandleEvent(event);
      PumpEvents();
    }
  }
  machine_.AdvanceTo(time);
  behind_ = ShowTime() >= (time / kUnitsPerTick + 1) * kUnitsPerTick;
}

void WindowFrontEnd::Retrace(int64_t tick, const Picture& picture) {
  PumpEvents();
  shown_ = &picture;
  // With --vsync the present waits for the display's refresh; a retrace that
  // came due meanwhile is then the one shown next.
  if (!behind_) {
    presenter_->Present(picture);
    presented_ = tick;
  }
  behind_ = false;
  // Paused after this picture: it stays until the pause ends.
  HoldWhilePaused();
}

void WindowFrontEnd::KeepWithinDesktop(const SDL_Rect& usable, WindowSize asked, WindowSize opened, bool fullscreen) {
  const auto [askedWidth, askedHeight] = asked;
  // The window manager's frame is known once it has framed the window; a
  // size that leaves room for any frame need not wait for it, nor a window
  // that opens fullscreen (its size in a window is kept for later).
  constexpr int kRoomForAFrame = 64;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (!fullscreen && (askedWidth + kRoomForAFrame > usable.w || askedHeight + kRoomForAFrame > usable.h)) {
    const Clock::time_point limit = Clock::now() + kFrameWait;
    while (Clock::now() < limit && SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0 &&
           top + left + bottom + right == 0) {
      SDL_PumpEvents();
      std::this_thread::sleep_for(kEventInterval);
    }
  }
  const int roomWidth = usable.w - left - right, roomHeight = usable.h - top - bottom;
  const WindowSize fitted = FitWindow(askedWidth, askedHeight, roomWidth, roomHeight);
  if (fitted != opened) SDL_SetWindowSize(window_, fitted.width, fitted.height);
  if (fitted != asked) {
    // Centred in the room, frame and all.
    if (!fullscreen)
      SDL_SetWindowPosition(window_, usable.x + left + std::max(0, (roomWidth - fitted.width) / 2),
                            usable.y + top + std::max(0, (roomHeight - fitted.height) / 2));
    std::fprintf(stderr, "tessarine: a %dx%d window does not fit the desktop's %dx%d; opened at %dx%d\n", askedWidth,
                 askedHeight, roomWidth, roomHeight, fitted.width, fitted.height);
  }
}

void WindowFrontEnd::PumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) HandleEvent(event);
  if (noticeUntil_ && Clock::now() >= *noticeUntil_) ShowTitle("");
}

void WindowFrontEnd::TogglePause() {
  paused_ = !paused_;
  if (paused_) clock_.Pause(Clock::now());
  else clock_.Resume(Clock::now());
  audio_.Pause(paused_);
  ShowTitle("");
}

void WindowFrontEnd::HoldWhilePaused() {
  if (!paused_) return;
  while (paused_ && !StopRequested()) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, 50) == 1) HandleEvent(event);
    if (noticeUntil_ && Clock::now() >= *noticeUntil_) ShowTitle("");
    // The picture last presented (the machine's picture moves on only at a
    // retrace): an uncovered window gets it again, nothing else is drawn.
    if (shown_ != nullptr) presenter_->Present(*shown_);
  }
  if (paused_) {  // a stop while paused: the music need not wait
    paused_ = false;
    clock_.Resume(Clock::now());
    audio_.Pause(false);
  }
}

void WindowFrontEnd::ShowTitle(const std::string& notice) {
  std::string title = kTitle;
  if (audio_.NoOutput()) title += " (no sound)";
  if (paused_) title += " (paused)";
  if (muted_) title += " (muted)";
  if (!notice.empty()) title += ": " + notice;
  SDL_SetWindowTitle(window_, title.c_str());
  noticeUntil_.reset();
  if (!notice.empty()) noticeUntil_ = Clock::now() + kNoticeTime;
}

std::vector<uint8_t> WindowFrontEnd::ScreenshotPng(const Picture& picture, bool raw, std::string& what) const {
  const PictureSize size = NativeSize(picture);
  if (raw) {
    what = "raw " + std::to_string(size.width) + "x" + std::to_string(size.height);
    return EncodePicturePng(picture);
  }
  // Drawn again by the scaler at the window's size, without the bars.
  int width = 0, height = 0;
  SDL_GetWindowSizeInPixels(window_, &width, &height);
  const PictureArea shown = ShownPicture(scale_.mode, size.width, size.height, width, height);
  std::vector<Rgb8> rgb(size_t(shown.width) * shown.height);
  Scaler(scale_).Draw(
      picture, [](Rgb8 c) { return c; }, rgb.data(), shown.width * 3, shown.width, shown.height);
  what = "as seen " + std::to_string(shown.width) + "x" + std::to_string(shown.height);
  return EncodeRgbPng(reinterpret_cast<const uint8_t*>(rgb.data()), shown.width, shown.height);
}

void WindowFrontEnd::SaveScreenshot(bool raw) {
  if (shown_ == nullptr) return;
  namespace fs = std::filesystem;
  std::string what;
  const std::vector<uint8_t> png = ScreenshotPng(*shown_, raw, what);
  for (int n = 1; n <= 9999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "tessarine-%04d.png", n);
    const fs::path path = os::PathOf(screenshotFolder_) / name;
    std::error_code ignored;
    if (fs::exists(path, ignored)) continue;
    if (WriteFileBytes(os::Utf8(path), png)) {
      const fs::path full = fs::absolute(path, ignored).lexically_normal();
      std::fprintf(stderr, "tessarine: screenshot (%s) %s\n", what.c_str(), os::Utf8(full).c_str());
      ShowTitle("saved " + std::string(name) + " (" + what + ") in " + os::Utf8(full.parent_path()));
      return;
    }
    std::fprintf(stderr, "tessarine: cannot write the screenshot %s\n", os::Utf8(path).c_str());
    ShowTitle(std::string("cannot write ") + os::Utf8(path));
    return;
  }
  std::fprintf(stderr, "tessarine: no free screenshot name in %s\n", screenshotFolder_.c_str());
  ShowTitle("no free screenshot name");
}

void WindowFrontEnd::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: RequestStop(0); break;
    case SDL_KEYDOWN: HandleKey(event.key); break;
    case SDL_TEXTINPUT:
      if (swallowText_) {
        swallowText_ = false;
        break;
      }
      if (const std::optional<KeyCode> code = BiosKeyForText(event.text.text)) KeyboardPush(*code);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) ++sizeChanges_;
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED) presenter_->Invalidate();
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET: presenter_->Invalidate(); break;
    default: break;
  }
}

void WindowFrontEnd::HandleKey(const SDL_KeyboardEvent& key) {
  const SDL_Keysym& sym = key.keysym;
  const bool ctrl = (sym.mod & KMOD_CTRL) != 0;
  // The viewer's own keys; the show never sees them, nor the text they type,
  // which SDL sends after the key.
  const std::optional<ViewerAction> action = ViewerActionForKey(sym.sym, sym.mod);
  swallowText_ = action.has_value();
  if (action) {
    const auto row = std::ranges::find(ViewerKeyRows(), *action, &ViewerKeyRow::action);
    if (!key.repeat || row->repeats) Act(*action);
    return;
  }
  if (ctrl && sym.sym == SDLK_c) {
    // As the terminal's Ctrl+C would.
    RequestStop(SignalStatus(SIGINT));
    return;
  }
  if (const std::optional<KeyCode> code = BiosKeyForScancode(sym.scancode, ctrl)) KeyboardPush(*code);
}

void WindowFrontEnd::Act(ViewerAction action) {
  switch (action) {
    case ViewerAction::kPause: TogglePause(); break;
    case ViewerAction::kMute: ToggleMute(); break;
    case ViewerAction::kFullscreen: ToggleFullscreen(); break;
    case ViewerAction::kScreenshot: SaveScreenshot(false); break;
    case ViewerAction::kRawScreenshot: SaveScreenshot(true); break;
    case ViewerAction::kVolumeUp: ChangeVolume(ViewerVolumeStep()); break;
    case ViewerAction::kVolumeDown: ChangeVolume(-ViewerVolumeStep()); break;
  }
}

void WindowFrontEnd::ToggleMute() {
  muted_ = !muted_;
  UpdateHeard();
  ShowTitle("");
}

void WindowFrontEnd::ChangeVolume(int step) {
  volume_ = std::clamp(volume_ + step, 0, 100);
  UpdateHeard();
  ShowTitle("volume " + std::to_string(volume_) + " %");
}

void WindowFrontEnd::UpdateHeard() { audio_.SetHeard(muted_ ? 0 : volume_); }

void WindowFrontEnd::ToggleFullscreen() {
  const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
}

std::optional<WindowPixels> WindowFrontEnd::ReadPixels() {
  if (!presenter_) return std::nullopt;
  return presenter_->ReadPixels();
}

bool WindowFrontEnd::Resize(int width, int height) {
  const int before = sizeChanges_;
  SDL_SetWindowSize(window_, width, height);
  const Clock::time_point limit = Clock::now() + std::chrono::seconds(1);
  while (Clock::now() < limit) {
    PumpEvents();
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (sizeChanges_ != before && w == width && h == height) return true;
    std::this_thread::sleep_for(kEventInterval);
  }
  return false;
}

}  // namespace

std::unique_ptr<FrontEnd> MakeWindowFrontEnd(const WindowSettings& settings, std::string& error,
                                             sound::NativeMusic* music) {
  auto frontEnd = std::make_unique<WindowFrontEnd>(settings, music);
  if (!frontEnd->Open(settings.fullscreen, error)) return nullptr;
  return frontEnd;
}

std::optional<WindowPixels> ReadWindowPixels(FrontEnd& frontEnd) {
  auto* window = dynamic_cast<WindowFrontEnd*>(&frontEnd);
  if (window == nullptr) return std::nullopt;
  return window->ReadPixels();
}

std::string WindowTitle(FrontEnd& frontEnd) {
  auto* window = dynamic_cast<WindowFrontEnd*>(&frontEnd);
  return window != nullptr ? window->Title() : std::string();
}

int64_t PresentedRetrace(FrontEnd& frontEnd) {
  auto* window = dynamic_cast<WindowFrontEnd*>(&frontEnd);
  return window != nullptr ? window->Presented() : -1;
}

int64_t ShowClockTime(FrontEnd& frontEnd) {
  auto* window = dynamic_cast<WindowFrontEnd*>(&frontEnd);
  return window != nullptr ? window->ShowTime() : 0;
}

bool ResizeWindow(FrontEnd& frontEnd, int width, int height) {
  auto* window = dynamic_cast<WindowFrontEnd*>(&frontEnd);
  return window != nullptr && window->Resize(width, height);
}

}  // namespace platform
