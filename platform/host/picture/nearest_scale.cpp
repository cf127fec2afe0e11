#include "platform/host/picture/nearest_scale.h"

namespace platform {
namespace {

// The source pixel under the centre of area pixel `i`: floor((i + 1/2) * source / area).
int SourceUnder(int i, int source, int area) { return int((2 * int64_t(i) + 1) * source / (2 * int64_t(area))); }

}  // namespace

NearestScale::NearestScale(int sourceWidth, int sourceHeight, int areaWidth, int areaHeight)
    : sourceWidth_(sourceWidth),
      sourceHeight_(sourceHeight),
      areaWidth_(areaWidth),
      areaHeight_(areaHeight),
      columnRun_(sourceWidth),
      sourceRow_(areaHeight) {
  for (int x = 0; x < areaWidth; ++x) ++columnRun_[SourceUnder(x, sourceWidth, areaWidth)];
  // The columns whose runs, rounded up to four, stay inside the area's row.
  for (int start = 0; wideColumns_ < sourceWidth; ++wideColumns_) {
    const int run = columnRun_[wideColumns_];
    if (start + (run + 3) / 4 * 4 > areaWidth) break;
    start += run;
  }
  for (int y = 0; y < areaHeight; ++y) sourceRow_[y] = uint16_t(SourceUnder(y, sourceHeight, areaHeight));
}

bool NearestScale::Fits(int sourceWidth, int sourceHeight, int areaWidth, int areaHeight) const {
  return sourceWidth == sourceWidth_ && sourceHeight == sourceHeight_ && areaWidth == areaWidth_ &&
         areaHeight == areaHeight_;
}

}  // namespace platform
