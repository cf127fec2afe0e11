#include "platform/host/record/video_recorder.h"

#include <algorithm>
#include <vector>

#include "platform/host/picture/scaler.h"
#include "platform/host/record/side_job.h"
#include "platform/host/record/video_writer.h"
#include "platform/host/record/yuv420.h"

namespace platform {
namespace {

class VideoRecorder final : public Recorder {
 public:
  bool Open(const std::string& path, int height, const ScaleSettings& scale, std::string& error) {
    // The video scales as the window does; the planes take the mode alone.
    rgbDrawer_.SetSettings(scale);
    const ScaleSettings plane{scale.mode, false};
    drawer_.SetSettings(plane);
    uDrawer_.SetSettings(plane);
    vDrawer_.SetSettings(plane);
    return video_.Open(path, height, error);
  }

  void Retrace(int64_t tick, const Picture& picture) override {
    if (firstTick_ < 0) firstTick_ = tick;
    lastTick_ = tick;
    // An unchanged picture costs nothing: the video shows the last one on.
    if (picture.serial == frameSerial_) return;
    DrawVideoPicture(picture);
    video_.AddPicture(tick - firstTick_);
    frameSerial_ = picture.serial;
  }

  void Sound(std::span<const int16_t> stereo) override { video_.AddSound(stereo.data(), stereo.size() / 2); }

  std::vector<std::string> Finish() override {
    std::string error;
    if (video_.Close(firstTick_ < 0 ? 0 : lastTick_ - firstTick_ + 1, error)) return {};
    return {error};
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

  VideoWriter video_;
  int64_t firstTick_ = -1;
  int64_t lastTick_ = -1;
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

std::unique_ptr<Recorder> MakeVideoRecorder(const std::string& path, int height, const ScaleSettings& scale,
                                            std::string& error) {
  auto recorder = std::make_unique<VideoRecorder>();
  if (!recorder->Open(path, height, scale, error)) return nullptr;
  return recorder;
}

}  // namespace platform
