#include "platform/host/window/window_layout.h"

#include <algorithm>

namespace platform {

int WindowScale(int usableWidth, int usableHeight) {
  const int byWidth = usableWidth * 85 / (100 * kWindowUnitWidth);
  const int byHeight = usableHeight * 85 / (100 * kWindowUnitHeight);
  return std::max(2, std::min(byWidth, byHeight));
}

PictureArea FitFourByThree(int outputWidth, int outputHeight) {
  int width = outputWidth;
  int height = outputWidth * 3 / 4;
  if (height > outputHeight) {
    height = outputHeight;
    width = outputHeight * 4 / 3;
  }
  return {(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
}

}  // namespace platform
