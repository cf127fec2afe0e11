// The show's parts in their order, by the names frames.csv gives them:
// "intro" (the text before the first effect), the effects, and "end" (the
// text after the last). --from and --to name them to write one stretch.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine/picture.h"

namespace platform {

// The part's place in the show, from 0; -1 for a name that is none.
int ShowPartIndex(std::string_view name);
// "intro, plasma, ..., end" for messages.
std::string ShowPartNames();
// About where part `index` ends, in retraces from the show's start, with
// the menu's choices taken at once: a guide for the progress line only.
int64_t ShowPartLastTick(int index);
int ShowPartCount();

// Follows the retraces' pictures and says which part each belongs to.
class ShowPartTracker {
 public:
  int Follow(const Picture& picture);

 private:
  int part_ = 0;
};

}  // namespace platform
