#include "sequence/demo.h"

#include <array>
#include <string>

#include "display/display.h"
#include "effects/effects.h"
#include "platform/machine/console.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/player/player.h"
#include "platform/machine/runtime.h"
#include "platform/machine/show_marker.h"
#include "sequence/demo_texts.h"

namespace {

// The player's screens, then the intro lines over its last one.
void Intro() {
  PlayerBanner();
  PlayerVerbose = 1;
  PlayerSetup("vortan_9.mod", 0);
  PlayerStart();
  PlayerSetVolume(-2);
  SetTextCursor(40, 12);
  platform::ConsoleWriteLine(kIntroLine);
  platform::ConsoleWriteLine(kMusicLine);
  platform::ConsoleDelay(4000);
}

void EndScreen() {
  PlayerStop();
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

struct Step {
  platform::ShowPart part;
  void (*run)();
};

// The show from top to bottom, one part a line: its name, how many retraces
// it lasts (an effect's frames; the tunnel's first frame is not drawn), and
// what runs in it. Every effect after the first starts on a cleared screen.
constexpr Step kShow[] = {
    // The menu and its further menu a retrace each, then 4000 ms.
    {{"intro", 2 + 280}, Intro},
    {{"plasma", 500},
     [] {
       SetVideoMode(0x13);
       RunPlasma();
     }},
    {{"cube", 500},
     [] {
       ClearScreen(0);
       SetColor(0, 0, 0, 20);  // the wireframe effects' dark blue background
       RunCube();
     }},
    {{"wobbling", 500},
     [] {
       ClearScreen(0);
       RunWobblingSphere();
     }},
    {{"tunnel", 499},
     [] {
       ClearScreen(0);
       RunTunnel();
     }},
    {{"tumbling", 500},
     [] {
       ClearScreen(0);
       SetColor(0, 0, 0, 20);  // the tunnel's ramp made colour 0 black
       RunTumblingSphere();
     }},
    {{"faceted", 500},
     [] {
       ClearScreen(0);
       RunFacetedSphere();
     }},
    {{"trailing", 500},
     [] {
       ClearScreen(0);
       RunTrailingSphere();
     }},
    {{"growing", 500},
     [] {
       ClearScreen(0);
       RunGrowingSphere();
     }},
    {{"star", 600},
     [] {
       ClearScreen(0);
       RunStarSphere();
     }},
    {{"fade", 64}, FadeToBlack},
    // Shown until the key that the first retrace asks for.
    {{"end", 1}, EndScreen},
};

constexpr auto kParts = [] {
  std::array<platform::ShowPart, std::size(kShow)> parts{};
  for (size_t i = 0; i < parts.size(); ++i) parts[i] = kShow[i].part;
  return parts;
}();

}  // namespace

std::span<const platform::ShowPart> DemoParts() { return kParts; }

void RunDemo() {
  for (size_t i = 0; i < std::size(kShow); ++i) {
    platform::MarkShowPart(static_cast<int>(i));
    kShow[i].run();
  }
  platform::Halt(0);
}
