/*
 * Holds the declared parts table and the current part and effect marks in file-level variables
 * that the marking calls overwrite and the query calls read back.
 */
#include "platform/machine/show_marker.h"

namespace platform {
namespace {
std::span<const ShowPart> declaredParts;
int shownPart = 0;
// Only the pointer is kept, so a name given to MarkEffect must stay valid for as long as it is
// marked.
const char* effectName = nullptr;
int effectFrame = 0;
}  // namespace

void DeclareShowParts(std::span<const ShowPart> parts) { declaredParts = parts; }

std::span<const ShowPart> DeclaredShowParts() { return declaredParts; }

int ShowPartIndex(std::string_view name) {
  for (size_t i = 0; i < declaredParts.size(); ++i)
    if (name == declaredParts[i].name) return static_cast<int>(i);
  return -1;
}

std::string ShowPartNames() {
  std::string names;
  for (const ShowPart& part : declaredParts) names += (names.empty() ? "" : ", ") + std::string(part.name);
  return names;
}

int64_t ShowPartLastTick(int index) {
  int64_t last = 0;
  // Lengths of 100 and 50 give 150 for index 1; a negative index gives 0, and one past the end
  // gives the whole show's length.
  for (int i = 0; i <= index && i < ShowPartCount(); ++i) last += declaredParts[static_cast<size_t>(i)].retraces;
  return last;
}

int ShowPartCount() { return static_cast<int>(declaredParts.size()); }

void MarkShowPart(int index) { shownPart = index; }
int MarkedShowPart() { return shownPart; }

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
