// Which effect, and which of its frames, is on the screen: each retrace's
// picture carries it in graphics mode, and the capture labels its ticks with
// it. The text mode's pictures leave it out.
#pragma once

namespace platform {

void MarkEffect(const char* name, int frame);
void ClearEffectMark();
const char* MarkedEffect();  // nullptr when none
int MarkedEffectFrame();

}  // namespace platform
