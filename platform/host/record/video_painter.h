// Draws the show's pictures for a video as the window scales them (--scale,
// --crt): RGB triples, or the 4:2:0 planes that lossy encoders take.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/host/picture/scale_mode.h"
#include "platform/host/picture/scaler.h"
#include "platform/host/record/side_job.h"
#include "platform/machine/picture.h"

namespace platform {

class VideoPainter {
 public:
  explicit VideoPainter(const ScaleSettings& scale);
  // `out` holds w x h RGB triples, or the Y plane followed by the U and V
  // planes at half the width and height.
  void Draw(const Picture& picture, uint8_t* out, int w, int h, bool yuv);

 private:
  bool CrtDrawnAt(const Picture& picture, int w, int h) const;
  void DrawYuvFromRgb(const Picture& picture, uint8_t* y, uint8_t* u, uint8_t* v, int w, int h);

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
};

}  // namespace platform
