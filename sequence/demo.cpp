#include "sequence/demo.h"

#include <string>

#include "display/display.h"
#include "effects/effects.h"
#include "platform/machine/console.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/player/player.h"
#include "platform/machine/runtime.h"
#include "sequence/demo_texts.h"

namespace {

void IntroText() {
  SetTextCursor(40, 12);
  platform::ConsoleWriteLine(kIntroLine);
  platform::ConsoleWriteLine(kMusicLine);
  platform::ConsoleDelay(4000);
}

void Effects() {
  SetVideoMode(0x13);
  RunPlasma();
  ClearScreen(0);
  SetColor(0, 0, 0, 20);  // the wireframe effects' dark blue background
  RunCube();
  ClearScreen(0);
  RunWobblingSphere();
  ClearScreen(0);
  RunTunnel();
  ClearScreen(0);
  SetColor(0, 0, 0, 20);  // the tunnel's ramp made colour 0 black
  RunTumblingSphere();
  ClearScreen(0);
  RunFacetedSphere();
  ClearScreen(0);
  RunTrailingSphere();
  ClearScreen(0);
  RunGrowingSphere();
  ClearScreen(0);
  RunStarSphere();
  FadeToBlack();
}

void EndScreen() {
  SetVideoMode(0x03);
  platform::ConsoleClear();
  platform::ConsoleSetAttribute(0x0F);
  const std::string shade(kShadeBlocks, kDarkShade);
  platform::ConsoleWriteLine(shade);
  for (std::string_view line : kEndScreenText) platform::ConsoleWriteLine(line);
  platform::ConsoleWriteLine(shade);
  // Any key ends it; the key means nothing.
  platform::ReadKey();
}

}  // namespace

void RunDemo() {
  PlayerBanner();
  PlayerVerbose = 1;
  PlayerSetup("vortan_9.mod", 0);
  PlayerStart();
  PlayerSetVolume(-2);
  IntroText();
  Effects();
  PlayerStop();
  EndScreen();
  platform::Halt(0);
}
