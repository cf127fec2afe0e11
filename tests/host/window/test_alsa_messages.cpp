// A computer without a sound card: ALSA's library, which SDL loads for the
// output, has lines of its own to say about it; the program's one line
// "tessarine: no sound: ..." is the only one on stderr.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/sound/music.h"
#include "platform/host/window/audio_device.h"
#include "platform/machine/sound/devices.h"
#include "tests/support/program_runner.h"
#include "tests/support/sound_test_support.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x_server.h"

namespace {

namespace fs = std::filesystem;
namespace snd = platform::sound;

// Whether this SDL has ALSA among its audio drivers.
bool SdlHasAlsa() {
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i)
    if (std::string(SDL_GetAudioDriver(i)) == "alsa") return true;
  return false;
}

// An ALSA configuration that defines no device at all, so that ALSA fails
// to open its default output whether this computer has a card or not, and
// says so on stderr unless it is kept quiet.
fs::path EmptyAlsaConfiguration(const fs::path& dir) {
  const fs::path file = dir / "asound.conf";
  std::ofstream(file) << "# no card, no device\n";
  return file;
}

size_t Lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

// The variables the test sets, as they were before it.
class AlsaMessages : public testing::Test {
 protected:
  void SetUp() override {
    if (!SdlHasAlsa()) GTEST_SKIP() << "this SDL has no ALSA driver";
    dir_ = testing_support::MakeTempDir("alsa-messages");
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      saved_.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("ALSA_CONFIG_PATH", EmptyAlsaConfiguration(dir_).c_str(), 1);
    unsetenv("AUDIODEV");
  }
  void TearDown() override {
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) setenv(kVariables[i], saved_[i]->c_str(), 1);
      else unsetenv(kVariables[i]);
    }
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  static constexpr const char* kVariables[] = {"SDL_AUDIODRIVER", "ALSA_CONFIG_PATH", "AUDIODEV"};
  fs::path dir_;
  std::vector<std::optional<std::string>> saved_;
};

// The audio device's own opening, twice: the second opening of the audio
// subsystem is as quiet as the first.
TEST_F(AlsaMessages, AnOutputThatCannotOpenIsTheProgramsOneLine) {
  platform::AudioDevice device;
  snd::NativeMusic music;
  music.SetSink(&device);
  const std::vector<uint8_t> module = sound_test::ShowOrTinyModule();
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE(opening);
    std::string error;
    ASSERT_TRUE(music.Load(module.data(), module.size(), error)) << error;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(music.Start(snd::DefaultSettings(snd::Device::SoundBlaster16)));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(device.NoOutput());
    EXPECT_EQ(err.rfind("tessarine: no sound: ", 0), 0u) << err;
    EXPECT_NE(err.find("ALSA"), std::string::npos) << "SDL's reason names ALSA: " << err;
    EXPECT_EQ(Lines(err), 1u) << err;
    music.Stop();
  }
  music.SetSink(nullptr);
}

// The whole program in a window, its device menu answered: the show goes on
// without sound, and stderr holds the one line.
class AlsaMessagesWindowTest : public AlsaMessages {};

TEST_F(AlsaMessagesWindowTest, TheProgramSaysNoSoundInOneLine) {
  const std::optional<testing_support::XServer> server = testing_support::XServer::Start();
  ASSERT_TRUE(server) << "no X server started";
  testing_support::RunSetup setup;
  setup.environment = {"DISPLAY=" + server->display(), "SDL_AUDIODRIVER=alsa",
                       "ALSA_CONFIG_PATH=" + EmptyAlsaConfiguration(dir_).string(), "AUDIODEV"};
  setup.timeoutSeconds = 120;
  const testing_support::StartedRun started =
      testing_support::StartTessarine({"--data", TESSARINE_ASSETS, "--device", "blaster-16"}, setup);
  ASSERT_GT(started.pid, 0);
  // The line comes when the music starts, a second after the menu is shown.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const auto lineWritten = [&started] {
    const std::string err = testing_support::ReadWholeFile(started.dir / "err");
    const size_t line = err.find("tessarine: no sound: ");
    return line != std::string::npos && err.find('\n', line) != std::string::npos;
  };
  while (std::chrono::steady_clock::now() < deadline && !lineWritten())
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(started.pid, SIGTERM);
  const testing_support::ProgramRun run = testing_support::FinishTessarine(started);
  EXPECT_EQ(run.err.rfind("tessarine: no sound: ", 0), 0u) << run.err;
  EXPECT_EQ(Lines(run.err), 1u) << run.err;
}

}  // namespace
