/*
 * Holds one table of the show's parts in show order and answers from it: a part's index is its
 * row, so adding or moving a row changes the indices. The tracker is fed a run picture by picture,
 * looks up effect names in the table and remembers the last part found.
 */
#include "platform/host/show_parts.h"

#include <array>

namespace platform {
namespace {

struct Part {
  const char* name;
  int64_t lastTick;
};

// The last retraces as a whole run with music shows them.
constexpr std::array<Part, 12> kParts = {{{"intro", 282},
                                          {"plasma", 782},
                                          {"cube", 1282},
                                          {"wobbling", 1782},
                                          {"tunnel", 2281},
                                          {"tumbling", 2781},
                                          {"faceted", 3281},
                                          {"trailing", 3781},
                                          {"growing", 4281},
                                          {"star", 4881},
                                          {"fade", 4945},
                                          {"end", 4946}}};
// The end screen must stay the last row, since text after an effect is given this index.
constexpr int kEnd = static_cast<int>(kParts.size()) - 1;

}  // namespace

int ShowPartIndex(std::string_view name) {
  for (size_t i = 0; i < kParts.size(); ++i)
    if (name == kParts[i].name) return static_cast<int>(i);
  return -1;
}

std::string ShowPartNames() {
  std::string names;
  for (const Part& part : kParts) names += (names.empty() ? "" : ", ") + std::string(part.name);
  return names;
}

// `index` must be a row of the table, 0 to 11; the -1 of an unknown name must not be passed on.
int64_t ShowPartLastTick(int index) { return kParts[static_cast<size_t>(index)].lastTick; }

int ShowPartCount() { return static_cast<int>(kParts.size()); }

int ShowPartTracker::Follow(const Picture& picture) {
  if (picture.effect != nullptr) {
    const int index = ShowPartIndex(picture.effect);
    // An unknown name (-1) and "intro" (0) leave the part as it was.
    if (index > 0) part_ = index;
  } else if (picture.mode == kModeText && part_ > 0) {
    // Text after an effect is the end screen; before one, the intro.
    part_ = kEnd;
  }
  return part_;
}

}  // namespace platform
