// --device: the host answers the device menu after showing it for a second,
// a card's settings as the environment announces them; a key of the user's
// meanwhile is the user's answer. --no-sound: the same show, heard nowhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/picture/cp437.h"
#include "platform/host/startup/device_answer.h"
#include "platform/machine/console.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/machine/player/player.h"
#include "platform/machine/runtime.h"
#include "platform/machine/sound/devices.h"
#include "platform/machine/sound/music_output.h"
#include "platform/machine/virtual_clock.h"
#include "tests/support/program_runner.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The announcements of two cards: detection alone would take the Ultrasound.
const char* const kBlaster = "A240 I5 D3 H6 T6";
const char* const kUltrasnd = "240,1,1,11,7";
constexpr const char* kMenuPrompt = "Choose the sound device";

// Keeps the text screen of every retrace; presses Esc on the `pressAt`th
// retrace of the menu (0: never), as a user would; wants no key of its own.
class Watched final : public VirtualTimeFrontEnd {
 public:
  Watched(std::vector<std::string>* screens, int pressAt) : screens_(screens), pressAt_(pressAt) {}
  void Retrace(int64_t, const Picture& picture) override {
    screens_->push_back(TextScreenUtf8(picture.cells, true));
    if (screens_->back().find(kMenuPrompt) != std::string::npos && ++menuRetraces_ == pressAt_) {
      KeyboardPush(kKeyEscape);
    }
  }
  void KeyWanted() override { ADD_FAILURE() << "a key was wanted past the answered menu"; }

 private:
  std::vector<std::string>* screens_;
  int pressAt_;
  int menuRetraces_ = 0;
};

class RecordedStarts final : public sound::MusicOutput {
 public:
  explicit RecordedStarts(std::vector<sound::DeviceSettings>* starts) : starts_(starts) {}
  bool Load(const uint8_t*, size_t, std::string&) override { return true; }
  bool Start(const sound::DeviceSettings& settings) override {
    starts_->push_back(settings);
    return true;
  }
  void SetVolume(uint8_t) override {}
  void Stop() override {}

 private:
  std::vector<sound::DeviceSettings>* starts_;
};

class DeviceAnswer : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"BLASTER", "ULTRASND", "DAC"}) {
      if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
    }
    setenv("BLASTER", kBlaster, 1);
    setenv("ULTRASND", kUltrasnd, 1);
    unsetenv("DAC");
    fs::copy_file(fs::path(TESSARINE_ASSETS) / "vortan_9.mod", module_);
  }
  void TearDown() override {
    ResetMachine();
    fs::remove_all(dir_);
    for (const char* name : {"BLASTER", "ULTRASND", "DAC"}) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }

  // The player's part of the show, the menu answered with `device`.
  void RunPlayer(const char* device, int pressAt = 0) {
    ResetMachine();
    screens_.clear();
    starts_.clear();
    sound::SetMusicOutput(std::make_unique<RecordedStarts>(&starts_));
    SetFrontEnd(WithDeviceAnswer(std::make_unique<Watched>(&screens_, pressAt), device));
    try {
      PlayerBanner();
      PlayerSetup(module_.c_str(), 0);
      PlayerStart();
      Halt(0);
    } catch (const ProgramExit&) {
    }
    FinishProgram();
    endScreen_ = TextScreenUtf8(Text().cells, true);
  }
  int MenuRetraces() const {
    int count = 0;
    for (const std::string& screen : screens_) count += screen.find(kMenuPrompt) != std::string::npos;
    return count;
  }

  const fs::path dir_ = testing_support::MakeTempDir("device-answer");
  const std::string module_ = (dir_ / "vortan_9.mod").string();
  std::vector<std::string> screens_;
  std::vector<sound::DeviceSettings> starts_;
  std::string endScreen_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

// Every device of the table: the menu for a second (70 retraces of
// 70.086 Hz), then that device plays; a card with the announced values.
TEST_F(DeviceAnswer, EachDeviceIsTakenAfterTheMenuWasShownASecond) {
  for (const sound::DeviceRow& row : sound::DeviceTable()) {
    SCOPED_TRACE(row.name);
    RunPlayer(row.name);
    EXPECT_GE(MenuRetraces(), 70);
    EXPECT_LE(MenuRetraces(), 72);
    if (row.device == sound::Device::None) {
      EXPECT_TRUE(starts_.empty());
      continue;
    }
    ASSERT_EQ(starts_.size(), 1u);
    EXPECT_EQ(starts_[0].device, row.device);
  }
  RunPlayer("blaster-16");
  ASSERT_EQ(starts_.size(), 1u);
  EXPECT_EQ(starts_[0].port, 0x240);
  EXPECT_EQ(starts_[0].irq, 5);
  EXPECT_EQ(starts_[0].dma, 3);
  EXPECT_EQ(starts_[0].highDma, 6);
}

// auto: the menu's first entry, the automatic detection, after the same
// second: of the two cards announced, the Ultrasound, with its announced values.
TEST_F(DeviceAnswer, AutoTakesTheAutomaticDetection) {
  RunPlayer("auto");
  EXPECT_GE(MenuRetraces(), 70);
  EXPECT_LE(MenuRetraces(), 72);
  ASSERT_EQ(starts_.size(), 1u);
  EXPECT_EQ(starts_[0].device, sound::Device::GravisUltrasound);
  EXPECT_EQ(starts_[0].port, 0x240);
  EXPECT_EQ(starts_[0].irq, 11);
  EXPECT_EQ(starts_[0].dma, 1);
  // Nothing set: the machine announces its own Sound Blaster 16 (A220 I7 D1 H5).
  for (const char* name : {"BLASTER", "ULTRASND"}) unsetenv(name);
  RunPlayer("auto");
  ASSERT_EQ(starts_.size(), 1u);
  EXPECT_EQ(starts_[0].device, sound::Device::SoundBlaster16);
  EXPECT_EQ(starts_[0].port, 0x220);
  EXPECT_EQ(starts_[0].irq, 7);
  EXPECT_EQ(starts_[0].highDma, 5);
}

TEST_F(DeviceAnswer, KeyOfTheUsersMeanwhileIsTheAnswer) {
  RunPlayer("blaster-16", 10);
  EXPECT_EQ(MenuRetraces(), 10);
  EXPECT_TRUE(starts_.empty());
  EXPECT_NE(endScreen_.find("left by request"), std::string::npos) << endScreen_;
}

// The capture's text screens of a whole headless run, by tick.
std::vector<std::string> CapturedScreens(const fs::path& capture) {
  std::istringstream rows(testing_support::ReadWholeFile(capture / "frames.csv"));
  std::vector<std::string> screens;
  std::string row;
  std::getline(rows, row);  // the header
  while (std::getline(rows, row)) {
    const std::string file = row.substr(row.rfind(',') + 1);
    screens.push_back(testing_support::ReadWholeFile(capture / (file.substr(0, file.size() - 4) + ".txt")));
  }
  return screens;
}

// The whole program: a settings file's device starts the show through that
// card with no key typed; --no-sound writes the same show with silence.
TEST_F(DeviceAnswer, SettingsFilesDeviceStartsTheShowWithNoKeyTyped) {
  const fs::path config = dir_ / "config";
  fs::create_directories(config / "tessarine");
  std::ofstream(config / "tessarine/tessarine.conf") << "# chosen once\ndevice = blaster-16\n";
  const std::vector<std::string> environment = {
      "XDG_CONFIG_HOME=" + config.string(), std::string("BLASTER=") + kBlaster, std::string("ULTRASND=") + kUltrasnd};
  std::map<std::string, std::string> audio;
  for (const char* sound : {"heard", "silent"}) {
    std::vector<std::string> args = {"--headless", "--data",    TESSARINE_ASSETS,       "--to",
                                     "intro",      "--capture", (dir_ / sound).string()};
    if (sound == std::string("silent")) args.push_back("--no-sound");
    const auto run = testing_support::RunTessarine(args, environment);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> screens = CapturedScreens(dir_ / sound);
    ASSERT_FALSE(screens.empty());
    int menu = 0;
    for (const std::string& screen : screens) menu += screen.find(kMenuPrompt) != std::string::npos;
    EXPECT_GE(menu, 70) << sound;
    EXPECT_NE(screens.back().find("Device: Sound Blaster 16 with ASP or AWE32 at 240h, interrupt 5, DMA 3/6"),
              std::string::npos)
        << screens.back();
    audio[sound] = testing_support::ReadWholeFile(dir_ / sound / "audio.wav");
  }
  // The same length; the music in one, silence in the other. The data follow a 44-byte header.
  ASSERT_EQ(audio["heard"].size(), audio["silent"].size());
  ASSERT_GT(audio["heard"].size(), 44u);
  EXPECT_EQ(audio["heard"].substr(0, 44), audio["silent"].substr(0, 44));
  EXPECT_NE(audio["heard"].find_first_not_of('\0', 44), std::string::npos);
  EXPECT_EQ(audio["silent"].find_first_not_of('\0', 44), std::string::npos);
}

}  // namespace
}  // namespace platform
