#include "platform/host/headless/headless_frontend.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <optional>
#include <vector>

#include "platform/host/headless/capture.h"
#include "platform/host/headless/progress_line.h"
#include "platform/host/headless/side_job.h"
#include "platform/host/headless/sound_timeline.h"
#include "platform/host/headless/video_writer.h"
#include "platform/host/headless/wav_writer.h"
#include "platform/host/headless/yuv420.h"
#include "platform/host/picture/scaler.h"
#include "platform/host/sound/music.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/show_marker.h"
#include "platform/machine/virtual_clock.h"

namespace platform {
namespace {

class HeadlessFrontEnd final : public FrontEnd, private SampleSink {
 public:
  explicit HeadlessFrontEnd(sound::NativeMusic& music) : music_(music) { music_.SetSink(&timeline_); }
  ~HeadlessFrontEnd() override { music_.SetSink(nullptr); }

  bool Open(const Options& options, std::string& error) {
    // The video scales as the window does; the planes take the mode alone.
    rgbDrawer_.SetSettings(options.scale);
    const ScaleSettings plane{options.scale.mode, false};
    drawer_.SetSettings(plane);
    uDrawer_.SetSettings(plane);
    vDrawer_.SetSettings(plane);
    for (const std::string& name : options.keys) {
      const std::optional<KeyCode> key = KeyFromName(name);
      if (!key) {
        error = "unknown key name in --keys: \"" + name + "\"";
        return false;
      }
      keys_.push_back(*key);
    }
    if (!options.fromPart.empty()) from_ = ShowPartIndex(options.fromPart);
    if (!options.toPart.empty()) to_ = ShowPartIndex(options.toPart);
    if (!options.videoFile.empty() && !video_.Open(options.videoFile, options.videoHeight, error)) return false;
    if (!options.captureDir.empty()) {
      capture_ = std::make_unique<Capture>();
      if (!capture_->Open(options.captureDir, error)) return false;
      wavPath_ = options.captureDir + "/audio.wav";
      if (!wav_.Open(wavPath_, error)) return false;
    }
    if (video_.IsOpen() || capture_) progress_.emplace(ShowPartLastTick(to_));
    return true;
  }

  int64_t Now() override { return clock_.Now(); }

  void SleepUntil(int64_t time) override {
    if (clock_.AdvanceTo(time)) timeline_.Advance(clock_.Now());
  }

  void Retrace(int64_t tick, const Picture& picture) override {
    const int part = picture.part;
    // Once past --to, nothing more is written, whatever follows.
    const bool writing = !ended_ && part >= from_ && part <= to_;
    if (writing && firstTick_ < 0) firstTick_ = tick;
    if (!writing && firstTick_ >= 0) ended_ = true;
    // The sound of the retrace that ends now goes with its picture.
    if (writing) Pass(pending_.data(), pending_.size() / 2);
    pending_.clear();
    if (progress_) progress_->Retrace(tick);
    if (!writing) return;
    lastTick_ = tick;
    if (capture_) capture_->Tick(tick, picture);
    // An unchanged picture costs nothing: the video shows the last one on.
    if (video_.IsOpen() && picture.serial != frameSerial_) {
      DrawVideoPicture(picture);
      video_.AddPicture(tick - firstTick_);
      frameSerial_ = picture.serial;
    }
  }

  // Scripted keys first; with none left, Enter, so that a run never hangs.
  void KeyWanted() override {
    if (keys_.empty()) {
      KeyboardPush(kKeyEnter);
      return;
    }
    KeyboardPush(keys_.front());
    keys_.pop_front();
  }

  bool Shutdown() override {
    if (progress_) progress_->Finish();
    // What sounds after the last retrace belongs to the output unless it had ended.
    if (firstTick_ >= 0 && !ended_) Pass(pending_.data(), pending_.size() / 2);
    pending_.clear();
    bool ok = true;
    std::string error;
    if (capture_ && !capture_->Finish(error)) {
      std::fprintf(stderr, "tessarine: %s\n", error.c_str());
      ok = false;
    }
    capture_.reset();
    if (wav_.IsOpen() && !wav_.Finish()) {
      std::fprintf(stderr, "tessarine: cannot write %s\n", wavPath_.c_str());
      ok = false;
    }
    if (video_.IsOpen() && !video_.Close(firstTick_ < 0 ? 0 : lastTick_ - firstTick_ + 1, error)) {
      std::fprintf(stderr, "tessarine: %s\n", error.c_str());
      ok = false;
    }
    return ok;
  }

 private:
  // Every host draws the retrace's picture the same way, each at its own
  // size. The 4:2:0 planes are drawn from the colours' own Y, U and V, the
  // colour planes at half the size, so no pixel is converted.
  void DrawVideoPicture(const Picture& picture) {
    const int w = video_.Width(), h = video_.Height();
    uint8_t* out = video_.PictureBuffer();
    if (!video_.Yuv()) {
      rgbDrawer_.Draw(
          picture, [](Rgb8 c) { return c; }, reinterpret_cast<Rgb8*>(out), w * 3, w, h);
      return;
    }
    uint8_t* u = out + static_cast<size_t>(w) * static_cast<size_t>(h);
    uint8_t* v = u + static_cast<size_t>(w / 2) * static_cast<size_t>(h / 2);
    if (CrtDrawnAt(picture, w, h)) {
      DrawYuvFromRgb(picture, out, u, v, w, h);
      return;
    }
    // The three planes side by side, each with a scaler of its own. Each
    // plane's values are affine in red, green and blue, so blending them is
    // blending the colours.
    lumaJob_.Start([this, &picture, out, w, h] {
      drawer_.Draw(
          picture, [](Rgb8 c) { return ToYuv(c).y; }, out, w, w, h);
    });
    uJob_.Start([this, &picture, u, w, h] {
      uDrawer_.Draw(
          picture, [](Rgb8 c) { return ToYuv(c).u; }, u, w / 2, w / 2, h / 2);
    });
    vDrawer_.Draw(
        picture, [](Rgb8 c) { return ToYuv(c).v; }, v, w / 2, w / 2, h / 2);
    lumaJob_.Wait();
    uJob_.Wait();
  }

  bool CrtDrawnAt(const Picture& picture, int w, int h) const {
    const ScaleSettings& settings = rgbDrawer_.Settings();
    if (!settings.crt) return false;
    const PictureSize size = NativeSize(picture);
    const ScaledRect rect = PlacePicture(settings.mode, size.width, size.height, w, h);
    return CrtDrawn(size.width, size.height, rect.width, rect.height);
  }

  // The CRT's stripes act on red, green and blue: drawn in RGB, then made
  // into the planes, each colour sample from the mean of its 2x2 pixels.
  void DrawYuvFromRgb(const Picture& picture, uint8_t* y, uint8_t* u, uint8_t* v, int w, int h) {
    rgb_.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    rgbDrawer_.Draw(
        picture, [](Rgb8 c) { return c; }, rgb_.data(), w * 3, w, h);
    const auto band = [this, y, u, v, w](int firstRow, int lastRow) {
      for (int row = firstRow; row < lastRow; row += 2) {
        const Rgb8* top = rgb_.data() + static_cast<size_t>(row) * w;
        const Rgb8* bottom = top + w;
        uint8_t* y0 = y + static_cast<size_t>(row) * w;
        uint8_t* y1 = y0 + w;
        uint8_t* uRow = u + static_cast<size_t>(row / 2) * (w / 2);
        uint8_t* vRow = v + static_cast<size_t>(row / 2) * (w / 2);
        for (int x = 0; x < w; x += 2) {
          const Rgb8 p[4] = {top[x], top[x + 1], bottom[x], bottom[x + 1]};
          y0[x] = ToYuv(p[0]).y;
          y0[x + 1] = ToYuv(p[1]).y;
          y1[x] = ToYuv(p[2]).y;
          y1[x + 1] = ToYuv(p[3]).y;
          const Rgb8 mean{uint8_t((p[0].red + p[1].red + p[2].red + p[3].red + 2) / 4),
                          uint8_t((p[0].green + p[1].green + p[2].green + p[3].green + 2) / 4),
                          uint8_t((p[0].blue + p[1].blue + p[2].blue + p[3].blue + 2) / 4)};
          const Yuv c = ToYuv(mean);
          uRow[x / 2] = c.u;
          vRow[x / 2] = c.v;
        }
      }
    };
    // Three bands of whole row pairs, side by side.
    const int third = (h / 2 + 2) / 3 * 2;
    lumaJob_.Start([&band, third] { band(0, third); });
    uJob_.Start([&band, third, h] { band(third, std::min(h, 2 * third)); });
    band(std::min(h, 2 * third), h);
    lumaJob_.Wait();
    uJob_.Wait();
  }

  // The timeline's samples wait for the retrace they belong to, which
  // decides whether they are written.
  bool Wanted() const override { return wav_.IsOpen() || video_.IsOpen(); }
  void Write(const int16_t* stereo, size_t frames) override {
    pending_.insert(pending_.end(), stereo, stereo + 2 * frames);
  }

  void Pass(const int16_t* stereo, size_t frames) {
    if (frames == 0) return;
    if (wav_.IsOpen()) wav_.Write(stereo, frames);
    video_.AddSound(stereo, frames);
  }

  sound::NativeMusic& music_;
  WavWriter wav_;
  std::string wavPath_;
  VideoWriter video_;
  SoundTimeline timeline_{this};
  std::vector<int16_t> pending_;
  VirtualClock clock_;
  std::deque<KeyCode> keys_;
  std::unique_ptr<Capture> capture_;
  std::optional<ProgressLine> progress_;
  // The stretch of the show written: parts from_ to to_.
  int from_ = 0;
  int to_ = std::max(ShowPartCount() - 1, 0);  // a show without declared parts is one
  int64_t firstTick_ = -1;
  int64_t lastTick_ = -1;
  bool ended_ = false;
  // RGB pictures, and every picture with the CRT look.
  Scaler rgbDrawer_;
  std::vector<Rgb8> rgb_;
  // Each 4:2:0 plane has a scaler of its own: they keep their own layouts
  // and draw side by side.
  Scaler drawer_;
  Scaler uDrawer_;
  Scaler vDrawer_;
  SideJob lumaJob_;
  SideJob uJob_;
  int64_t frameSerial_ = 0;
};

}  // namespace

std::unique_ptr<FrontEnd> MakeHeadlessFrontEnd(const Options& options, sound::NativeMusic& music, std::string& error) {
  auto frontEnd = std::make_unique<HeadlessFrontEnd>(music);
  if (!frontEnd->Open(options, error)) return nullptr;
  return frontEnd;
}

}  // namespace platform
