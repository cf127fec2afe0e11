// The scaler under the name its first callers knew: by default it draws
// sharp pixels (scaler.h).
#pragma once
#include "platform/host/picture/scaler.h"

namespace platform {
using PictureDrawer = Scaler;
}  // namespace platform
