#include "platform/machine/show_marker.h"

namespace platform {
namespace {
const char* effectName = nullptr;
int effectFrame = 0;
}  // namespace

void MarkEffect(const char* name, int frame) {
  effectName = name;
  effectFrame = frame;
}

void ClearEffectMark() {
  effectName = nullptr;
  effectFrame = 0;
}

const char* MarkedEffect() { return effectName; }
int MarkedEffectFrame() { return effectFrame; }

}  // namespace platform
