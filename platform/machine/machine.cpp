/*
 * Puts the separate parts of the machine back one after another through their own reset calls.
 * Exit handlers are dropped without being run, so the player is stopped here by its own reset.
 */
#include "platform/machine/machine.h"

#include "platform/machine/console.h"
#include "platform/machine/files.h"
#include "platform/machine/frontend.h"
#include "platform/machine/heap.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/player/player.h"
#include "platform/machine/runtime.h"
#include "platform/machine/show_marker.h"
#include "platform/machine/sound/music_output.h"
#include "platform/machine/vga.h"

namespace platform {

void ResetMachine() {
  player::ResetPlayer();
  sound::Music().Reset();
  ResetRuntime();
  ResetVga();
  ResetText();
  ResetKeyboard();
  ResetHeap();
  ClearEffectMark();
  MarkShowPart(0);
  SetCurrentFolder({});
  SetFrontEnd(nullptr);
}

}  // namespace platform
