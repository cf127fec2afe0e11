// Driving a wireframe effect frame by frame without its retrace waits, and
// recording the lines its cycle draws.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "display/display.h"
#include "effects/wireframe.h"
#include "effects/wireframe_effects.h"
#include "platform/machine/vga_types.h"

namespace wireframe_test {

// Frames 1..frame; the last is drawn but not ended, so its rotated vertices
// and screen points are at hand in `current`.
inline void DrawUpTo(Wireframe& object, int frame) {
  while (object.frame < frame) {
    if (object.frame > 0) EndWireframeFrame(object);
    DrawWireframeFrame(object);
  }
}

struct LineCall {
  int16_t x1, y1, x2, y2, colour;
  bool operator==(const LineCall&) const = default;
};

// Every DrawLine of the cycle, passed on to DrawLine. When `snapshotBefore`
// calls have been made, the window is copied into `snapshot`.
struct LineLog {
  std::vector<LineCall> calls;
  size_t snapshotBefore = SIZE_MAX;
  std::vector<uint8_t> snapshot;
};

inline LineLog& Log() {
  static LineLog log;
  return log;
}

inline void RecordLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  LineLog& log = Log();
  if (log.calls.size() == log.snapshotBefore) {
    log.snapshot.assign(FrameBuffer(), FrameBuffer() + platform::kWindowBytes);
  }
  log.calls.push_back({x1, y1, x2, y2, colour});
  DrawLine(x1, y1, x2, y2, colour);
}

// The next frame of `object` with its lines recorded.
inline const std::vector<LineCall>& DrawRecordedFrame(Wireframe& object, size_t snapshotBefore = SIZE_MAX) {
  Log() = LineLog{};
  Log().snapshotBefore = snapshotBefore;
  if (object.frame > 0) EndWireframeFrame(object);
  object.drawLine = RecordLine;
  DrawWireframeFrame(object);
  object.drawLine = DrawLine;
  return Log().calls;
}

inline std::vector<uint8_t> Window() { return {FrameBuffer(), FrameBuffer() + platform::kWindowBytes}; }

}  // namespace wireframe_test
