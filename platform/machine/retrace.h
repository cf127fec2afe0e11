// The machine's sense of time: the vertical retrace at 70.086 Hz and timed
// waits, both showing the display at every retrace that passes.
#pragma once
#include <cstdint>

namespace platform {

// Returns at the start of the next retrace; one that is in progress is waited out.
void WaitVerticalRetrace();
// Waits the given time.
void WaitMilliseconds(uint32_t milliseconds);

}  // namespace platform
