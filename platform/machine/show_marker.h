// What the show says about itself as it runs, for the hosts to label and
// select its retraces by:
// - the part of the show on the screen: the show declares its parts once,
//   in their order, before it runs, and marks each as it begins; every
//   retrace's picture carries the part;
// - which effect, and which of its frames, is on the screen: each retrace's
//   picture carries it in graphics mode, and the capture labels its ticks
//   with it. The text mode's pictures leave it out.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

struct ShowPart {
  const char* name;  // as --from and --to take it
  // How many retraces the part lasts when the player's menus are answered
  // at once: a guide for the progress line, which a whole run proves.
  int64_t retraces;
};

// The show's parts in their order; the table must outlive the program's run.
void DeclareShowParts(std::span<const ShowPart> parts);
std::span<const ShowPart> DeclaredShowParts();
// The part's place in the show, from 0; -1 for a name that is none.
int ShowPartIndex(std::string_view name);
// "intro, plasma, ..., end" for messages.
std::string ShowPartNames();
// About the last retrace of part `index`, counted from the show's start.
int64_t ShowPartLastTick(int index);
int ShowPartCount();

// The part on the screen from now on, by its place among the declared ones;
// 0 (the first part) until the show marks another.
void MarkShowPart(int index);
int MarkedShowPart();

void MarkEffect(const char* name, int frame);
void ClearEffectMark();
const char* MarkedEffect();  // nullptr when none
int MarkedEffectFrame();

}  // namespace platform
