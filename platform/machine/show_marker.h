// Which effect, and which of its frames, is on the screen: the capture labels
// its ticks with it. A mode switch ends the mark.
#pragma once

namespace platform {

void MarkEffect(const char* name, int frame);
void ClearEffectMark();
const char* MarkedEffect();  // nullptr when none
int MarkedEffectFrame();

}  // namespace platform
