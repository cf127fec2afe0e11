// Colours as the planar 4:2:0 YUV that lossy video encoders take: BT.709
// coefficients, studio range (Y 16..235, U and V 16..240).
#pragma once
#include <cstdint>

#include "platform/host/picture/palette.h"

namespace platform {

struct Yuv {
  uint8_t y, u, v;
};

Yuv ToYuv(Rgb8 colour);

}  // namespace platform
