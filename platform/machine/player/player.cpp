// The module player's operations as the show calls them. The sound itself is
// made by platform/sound; this is the player's control and its screens.
#include "platform/machine/player/player.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/machine/console.h"
#include "platform/machine/environment.h"
#include "platform/machine/files.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/player/player_screens.h"
#include "platform/machine/runtime.h"
#include "platform/machine/sound/module_layout.h"
#include "platform/machine/sound/music_output.h"
#include "platform/machine/vga.h"
#include "platform/os/system.h"

uint8_t PlayerVerbose = 0;

namespace {

using namespace platform;
using platform::player::WriteBanner;
using platform::player::WriteStatusLine;

bool musicAvailable = false;  // the banner marks it; a missing file clears it
bool moduleLoaded = false;
bool playing = false;
sound::DeviceSettings chosen;

void PlayerExitHandler() {
  sound::Music().Stop();
  playing = false;
  if (Vga().mode != kModeText) BiosSetVideoMode(kModeText);
  ExitState& exit = CurrentExit();
  ConsoleClear();
  WriteBanner();
  if (exit.runError && exit.exitCode == kErrorDivisionByZero) {
    // The drivers divide by zero when the card does not answer: the player
    // takes that error as its own and ends quietly.
    exit.runError = false;
    exit.exitCode = 0;
    ConsoleWriteLine(player::kSoundCardNotice);
  }
}

// What each variable announces on its own, for the further menu's start values.
std::vector<sound::DeviceSettings> AnnouncedDevices(const char* blaster, const char* ultrasnd, const char* dac) {
  std::vector<sound::DeviceSettings> announced;
  if (blaster) announced.push_back(sound::DetectDevice(blaster, nullptr, nullptr).best);
  if (ultrasnd) announced.push_back(sound::DetectDevice(nullptr, ultrasnd, nullptr).best);
  if (dac) announced.push_back(sound::DetectDevice(nullptr, nullptr, dac).best);
  return announced;
}

[[noreturn]] void Leave() {
  ConsoleClear();
  WriteBanner();
  ConsoleWriteLine(player::kLeaveNotice);
  Halt(0);
}

// Reads the whole module; a reason in `error` when it cannot be had.
bool ReadModuleFile(const char* fileName, std::vector<uint8_t>& bytes, std::string& error) {
  DosFile file;
  if (DosOpenFile(fileName, file) != 0) {
    error = "cannot open the file";
    return false;
  }
  std::FILE* in = file.stream();
  uint64_t size = 0;
  if (!os::StreamSize(in, size)) {
    error = "cannot read the file";
    return false;
  }
  // Refused before it is read; the sound layer gives the same limit for bytes in memory.
  if (size > sound::kLargestModule) {
    error = "the file is too large for a module (" + std::to_string(size) + " bytes)";
    return false;
  }
  bytes.resize(static_cast<size_t>(size));
  if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size()) {
    error = "cannot read the file";
    return false;
  }
  return true;
}

void LoadWithStatus(const char* fileName) {
  if (PlayerVerbose != 0) {
    ConsoleClear();
    WriteBanner();
    ConsoleWriteLine(std::string("Loading module ") + fileName + " ...");
  }
  WriteStatusLine(0, "Initialising the player ... done");
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadModuleFile(fileName, bytes, error) || !sound::Music().Load(bytes.data(), bytes.size(), error)) {
    WriteStatusLine(1, std::string("Cannot load ") + fileName + ": " + error);
    WriteStatusLine(2, "Continuing without music.");
    ConsoleDelay(1000);
    return;
  }
  moduleLoaded = true;
  WriteStatusLine(1, std::string("Loading ") + fileName + " ... done");
  WriteStatusLine(2, "Device: " + player::DescribeSettings(chosen) + " ... samples uploaded");
}

}  // namespace

void PlayerBanner() {
  ConsoleClear();
  WriteBanner();
  musicAvailable = true;
}

void PlayerSetup(const char* fileName, uint8_t forceMenu) {
  (void)forceMenu;  // the menu shows on every run that has the module
  FlushKeyboard();
  if (!DosFileExists(fileName)) {
    PlayerBanner();
    musicAvailable = false;
    if (PlayerVerbose != 0) {
      ConsoleBeep();
      ConsoleWriteLine(std::string("Module ") + fileName + " not found.");
      ConsoleWriteLine("The program goes on without music.");
      ConsoleDelay(1000);
    }
    return;
  }
  const SoundEnvironment environment = ReadSoundEnvironment();
  const char* blaster = environment.blaster;
  const char* ultrasnd = environment.ultrasnd;
  const char* dac = environment.dac;
  const sound::Detection detected = sound::DetectDevice(blaster, ultrasnd, dac);
  const player::DeviceChoice choice =
      player::RunDeviceMenu(detected, AnnouncedDevices(blaster, ultrasnd, dac), DescribeSoundEnvironment(environment));
  if (choice.leave) Leave();
  chosen = choice.settings;
  if (chosen.device == sound::Device::None) {
    musicAvailable = false;
    return;
  }
  LoadWithStatus(fileName);
}

void PlayerStart() {
  AddExitHandler(PlayerExitHandler);
  if (!musicAvailable || !moduleLoaded) return;
  if (!sound::Music().Start(chosen)) RunError(kErrorDivisionByZero);
  playing = true;
}

void PlayerSetVolume(int16_t volume) { sound::Music().SetVolume(static_cast<uint8_t>(volume) & 0x3F); }

void PlayerStop() {
  if (!playing) return;
  sound::Music().Stop();
  playing = false;
  moduleLoaded = false;
  if (PlayerVerbose == 0) RemoveExitHandler(PlayerExitHandler);
}

namespace platform::player {

void ResetPlayer() {
  sound::Music().Stop();
  PlayerVerbose = 0;
  musicAvailable = false;
  moduleLoaded = false;
  playing = false;
  chosen = {};
}

}  // namespace platform::player
