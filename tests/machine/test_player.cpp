// The module player's control as the show meets it: the device menu and its
// further menu, the environment's announcements, and the sound-card notice.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <string>

#include "platform/host/picture/cp437.h"
#include "platform/machine/console.h"
#include "platform/machine/files.h"
#include "platform/machine/frontend.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/player/player.h"
#include "platform/machine/machine.h"
#include "platform/machine/runtime.h"
#include "platform/machine/sound/devices.h"
#include "platform/machine/sound/module_layout.h"
#include "platform/machine/sound/music_output.h"
#include "tests/support/native_music.h"
#include "platform/machine/virtual_clock.h"
#include "platform/os/system.h"
#include "tests/support/program_runner.h"

namespace {

namespace fs = std::filesystem;

// Types the keys it was given, one each time a key is wanted, and keeps the
// text screen of every retrace.
class ScriptedKeys final : public platform::VirtualTimeFrontEnd {
 public:
  ScriptedKeys(std::deque<platform::KeyCode> keys, std::vector<std::string>* screens)
      : keys_(std::move(keys)), screens_(screens) {}
  void Retrace(int64_t, const platform::Picture& picture) override {
    screens_->push_back(platform::TextScreenUtf8(picture.cells, true));
  }
  void KeyWanted() override {
    ASSERT_FALSE(keys_.empty()) << "the player asked for more keys than the test has";
    platform::KeyboardPush(keys_.front());
    keys_.pop_front();
  }

 private:
  std::deque<platform::KeyCode> keys_;
  std::vector<std::string>* screens_;
};

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"BLASTER", "ULTRASND", "DAC", "SDL_AUDIODRIVER"}) {
      if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
      unsetenv(name);
    }
    platform::ResetMachine();
    fs::copy_file(fs::path(TESSARINE_ASSETS) / "vortan_9.mod", module_, fs::copy_options::overwrite_existing);
  }
  void TearDown() override {
    platform::ResetMachine();
    fs::remove_all(dir_);
    for (const char* name : {"BLASTER", "ULTRASND", "DAC", "SDL_AUDIODRIVER"}) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }

  // Runs the player's part of the show with these keys (and this module,
  // named as the show names it); returns the exit status.
  int RunPlayer(std::deque<platform::KeyCode> keys, const std::string& module = {}) {
    platform::SetFrontEnd(std::make_unique<ScriptedKeys>(std::move(keys), &screens_));
    try {
      PlayerBanner();
      PlayerVerbose = 1;
      PlayerSetup(module.empty() ? module_.c_str() : module.c_str(), 0);
      PlayerStart();
      PlayerSetVolume(-2);
      PlayerStop();
      platform::Halt(0);
    } catch (const platform::ProgramExit&) {
    }
    return platform::FinishProgram();
  }

  std::string Screen() const { return platform::TextScreenUtf8(platform::Text().cells, true); }

  // Each test has a folder of its own, so that tests may run side by side.
  const fs::path dir_ = testing_support::MakeTempDir("player");
  const std::string module_ = (dir_ / "vortan_9.mod").string();
  std::vector<std::string> screens_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(PlayerTest, MenuListsEveryDeviceInOrderAndEscLeaves) {
  EXPECT_EQ(RunPlayer({platform::kKeyEscape}), 0);
  ASSERT_FALSE(screens_.empty());
  const std::string& menu = screens_.front();
  size_t at = 0;
  // Nothing set: the machine's own card.
  for (const char* entry : {"Automatic detection (Sound Blaster 16 with ASP or AWE32)", "No sound", "PC speaker",
                            "DAC on a parallel port", "Sound Blaster", "Sound Blaster Pro",
                            "Sound Blaster 16 with ASP or AWE32", "Gravis Ultrasound", "Leave the program"}) {
    at = menu.find(entry, at);
    ASSERT_NE(at, std::string::npos) << entry;
  }
  EXPECT_NE(Screen().find("left by request"), std::string::npos);
}

// Keeps the settings each start of the music was given.
class RecordedStarts final : public platform::sound::MusicOutput {
 public:
  explicit RecordedStarts(std::vector<platform::sound::DeviceSettings>* starts) : starts_(starts) {}
  bool Load(const uint8_t*, size_t, std::string&) override { return true; }
  bool Start(const platform::sound::DeviceSettings& settings) override {
    starts_->push_back(settings);
    return true;
  }
  void SetVolume(uint8_t) override {}
  void Stop() override {}

 private:
  std::vector<platform::sound::DeviceSettings>* starts_;
};

// Every row of the device table is an entry of the menu, after automatic
// detection, under its digit; choosing it (and accepting its further menu)
// plays that device.
TEST_F(PlayerTest, EveryDeviceOfTheTableIsAnEntryThatPlaysIt) {
  const auto table = platform::sound::DeviceTable();
  for (size_t i = 0; i < table.size(); ++i) {
    const platform::sound::DeviceRow& row = table[i];
    SCOPED_TRACE(row.name);
    std::vector<platform::sound::DeviceSettings> starts;
    platform::ResetMachine();
    platform::sound::SetMusicOutput(std::make_unique<RecordedStarts>(&starts));
    screens_.clear();
    const char digit = static_cast<char>('2' + i);
    EXPECT_EQ(RunPlayer({static_cast<platform::KeyCode>(digit), platform::kKeyEnter}), 0);
    ASSERT_FALSE(screens_.empty());
    EXPECT_NE(screens_.front().find(std::string(" ") + digit + ". " + row.menuText + "\n"), std::string::npos)
        << screens_.front();
    if (row.device == platform::sound::Device::None) {
      EXPECT_TRUE(starts.empty());
      continue;
    }
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].device, row.device);
  }
  testing_support::InstallNativeMusic();
}

TEST_F(PlayerTest, EnvironmentPicksTheBestDeviceAndStartsItsFurtherMenu) {
  setenv("BLASTER", "A240 I7 D3 T4", 1);
  setenv("DAC", "378", 1);
  // Sound Blaster Pro, then back out of its settings and leave.
  EXPECT_EQ(RunPlayer({'6', platform::kKeyRight, platform::kKeyEscape, platform::kKeyEscape}), 0);
  ASSERT_GE(screens_.size(), 3u);
  EXPECT_NE(screens_[0].find("Automatic detection (Sound Blaster Pro)"), std::string::npos) << screens_[0];
  EXPECT_NE(screens_[1].find("Port: 240h"), std::string::npos) << screens_[1];
  EXPECT_NE(screens_[1].find("Interrupt: 7"), std::string::npos);
  EXPECT_NE(screens_[1].find("DMA channel: 3"), std::string::npos);
  EXPECT_EQ(screens_[2].find("Port: 240h"), std::string::npos) << "Right moves the port on";
}

// With none of the three set the machine announces its Sound Blaster 16, and
// the menu says so; any of them set, even empty, is taken as it stands.
TEST_F(PlayerTest, MachineAnnouncesItsCardUnlessTheEnvironmentSaysOtherwise) {
  // Sound Blaster 16: its further menu starts from the machine's values.
  EXPECT_EQ(RunPlayer({'7', platform::kKeyEscape, platform::kKeyEscape}), 0);
  ASSERT_GE(screens_.size(), 2u);
  EXPECT_NE(screens_[0].find("Automatic detection (Sound Blaster 16 with ASP or AWE32)"), std::string::npos)
      << screens_[0];
  EXPECT_NE(screens_[0].find("BLASTER=A220 I7 D1 H5 T6 is the machine's card"), std::string::npos) << screens_[0];
  EXPECT_NE(screens_[1].find("Port: 220h"), std::string::npos) << screens_[1];
  EXPECT_NE(screens_[1].find("Interrupt: 7"), std::string::npos) << screens_[1];
  EXPECT_NE(screens_[1].find("DMA channel: 1"), std::string::npos) << screens_[1];

  struct Case {
    const char* name;
    const char* value;
    const char* automatic;
    const char* origin;
  };
  const Case cases[] = {
      {"BLASTER", "", "Automatic detection (PC speaker)", "From the environment: BLASTER="},
      {"DAC", "378", "Automatic detection (DAC on a parallel port)", "From the environment: DAC=378"},
      {"ULTRASND", "", "Automatic detection (PC speaker)", "From the environment: ULTRASND="},
  };
  for (const Case& c : cases) {
    screens_.clear();
    platform::ResetMachine();
    setenv(c.name, c.value, 1);
    EXPECT_EQ(RunPlayer({platform::kKeyEscape}), 0);
    unsetenv(c.name);
    ASSERT_FALSE(screens_.empty());
    EXPECT_NE(screens_[0].find(c.automatic), std::string::npos) << c.name << "\n" << screens_[0];
    EXPECT_NE(screens_[0].find(c.origin), std::string::npos) << c.name << "\n" << screens_[0];
    EXPECT_EQ(screens_[0].find("machine's card"), std::string::npos) << c.name;
  }
}

// All three set: the row gives every value within the screen's 80 columns.
TEST_F(PlayerTest, EnvironmentRowShowsEveryValueOnTheScreen) {
  setenv("BLASTER", "A220 I5 D1 H5 P330 T6", 1);
  setenv("ULTRASND", "240,1,1,11,7", 1);
  setenv("DAC", "378", 1);
  EXPECT_EQ(RunPlayer({platform::kKeyEscape}), 0);
  ASSERT_FALSE(screens_.empty());
  std::istringstream rows(screens_[0]);
  std::string row, shown;
  for (int i = 0; std::getline(rows, row); ++i) {
    // Columns as the screen has them: CP437 cells, one character each.
    EXPECT_LE(std::count_if(row.begin(), row.end(), [](char c) { return (c & 0xC0) != 0x80; }), 80) << row;
    if (i >= 20 && i <= 21) shown += row;
  }
  for (const char* value : {"BLASTER=A220 I5 D1 H5 P330 T6", "ULTRASND=240,1,1,11,7", "DAC=378"})
    EXPECT_NE(shown.find(value), std::string::npos) << value << "\n" << screens_[0];
}

TEST_F(PlayerTest, UnusableVariableIsNamedOnTheMenuScreen) {
  setenv("BLASTER", "A2Z0 I5 D1 T6", 1);
  EXPECT_EQ(RunPlayer({platform::kKeyEscape}), 0);
  EXPECT_NE(screens_.front().find("Automatic detection (PC speaker)"), std::string::npos);
  EXPECT_NE(screens_.front().find("BLASTER"), std::string::npos) << screens_.front();
}

// A card that does not answer: the output cannot start its music.
class FailingCard final : public platform::sound::MusicOutput {
 public:
  bool Load(const uint8_t*, size_t, std::string&) override { return true; }
  bool Start(const platform::sound::DeviceSettings&) override { return false; }
  void SetVolume(uint8_t) override {}
  void Stop() override {}
};

TEST_F(PlayerTest, SoundCardThatFailsEndsWithTheNoticeAndStatusZero) {
  platform::sound::SetMusicOutput(std::make_unique<FailingCard>());
  // Sound Blaster 16, accept its settings.
  const int status = RunPlayer({'7', platform::kKeyEnter});
  testing_support::InstallNativeMusic();
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(platform::CurrentExit().runError);
  EXPECT_NE(Screen().find("Module Player"), std::string::npos);
  EXPECT_NE(Screen().find("sound card failed to initialise"), std::string::npos) << Screen();
}

TEST_F(PlayerTest, NoAudioOutputOnTheHostIsNoFailureOfTheCard) {
  // This computer has no output: the card is fine, the show goes on silent.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunPlayer({'7', platform::kKeyEnter}), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Screen().find("sound card"), std::string::npos) << Screen();
  EXPECT_NE(err.find("tessarine: no sound: "), std::string::npos) << err;
}

TEST_F(PlayerTest, DamagedModuleIsReportedAndTheShowGoesOnSilently) {
  std::ofstream(module_, std::ios::binary | std::ios::trunc) << "not a module at all";
  EXPECT_EQ(RunPlayer({'5', platform::kKeyEnter}), 0);
  bool reported = false;
  for (const std::string& s : screens_) reported |= s.find("Cannot load") != std::string::npos;
  EXPECT_TRUE(reported);
  EXPECT_EQ(Screen().find("sound card"), std::string::npos);
}

// A module that is no plain file is missing for the player, at once: a pipe
// that nobody writes must not hold the show up.
TEST_F(PlayerTest, ModuleThatIsNoPlainFileIsNotFound) {
  const struct {
    const char* name;
    void (*make)(const std::string& path);
  } cases[] = {
      {"folder", [](const std::string& path) { fs::create_directory(path); }},
      {"pipe", [](const std::string& path) { mkfifo(path.c_str(), 0644); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(module_);
    c.make(module_);
    screens_.clear();
    EXPECT_EQ(RunPlayer({}), 0);
    bool reported = false;
    for (const std::string& screen : screens_) reported |= screen.find("vortan_9.mod not found") != std::string::npos;
    EXPECT_TRUE(reported);
    fs::remove(module_);
    platform::ResetMachine();
  }
}

// A module larger than the player takes is refused by its size before a
// byte of it is read, past 4 GiB too (sparse files, where the system has them).
TEST_F(PlayerTest, ModuleTooLargeIsRefusedByItsSize) {
  namespace os = platform::os;
  for (const uint64_t size : {uint64_t{platform::sound::kLargestModule} + 1, (uint64_t{5} << 30) + 1}) {
    SCOPED_TRACE(size);
    const int fd = os::CreateNewFile(module_);
    ASSERT_GE(fd, 0);
    const bool made = os::Truncate(fd, size);
    ASSERT_TRUE(os::Close(fd));
    if (!made) GTEST_SKIP() << "no sparse file of " << size << " bytes here";
    screens_.clear();
    platform::SetCurrentFolder(dir_.string());
    EXPECT_EQ(RunPlayer({'5', platform::kKeyEnter}, "vortan_9.mod"), 0);
    const std::string line =
        "Cannot load vortan_9.mod: the file is too large for a module (" + std::to_string(size) + " bytes)";
    bool reported = false;
    for (const std::string& screen : screens_) reported |= screen.find(line) != std::string::npos;
    EXPECT_TRUE(reported) << line;
    platform::ResetMachine();
  }
}

// Keeps the volumes the player sets.
class RecordedVolume final : public platform::sound::MusicOutput {
 public:
  explicit RecordedVolume(std::vector<int>* volumes) : volumes_(volumes) {}
  bool Load(const uint8_t*, size_t, std::string&) override { return true; }
  bool Start(const platform::sound::DeviceSettings&) override { return true; }
  void SetVolume(uint8_t volume) override { volumes_->push_back(volume); }
  void Stop() override {}

 private:
  std::vector<int>* volumes_;
};

TEST(PlayerVolume, TakesTheLowSixBitsOfTheLowByte) {
  // -2 is FFFEh: low byte FEh, its low six bits 62, as the show sets it.
  struct {
    int16_t argument;
    int volume;
  } cases[] = {{-2, 62}, {-1, 63}, {0, 0}, {62, 62}, {63, 63}, {64, 0}, {0x13F, 63}, {-64, 0}, {0x7FC1, 1}};
  std::vector<int> volumes;
  platform::sound::SetMusicOutput(std::make_unique<RecordedVolume>(&volumes));
  for (const auto& c : cases) PlayerSetVolume(c.argument);
  testing_support::InstallNativeMusic();
  ASSERT_EQ(volumes.size(), std::size(cases));
  for (size_t i = 0; i < volumes.size(); ++i) EXPECT_EQ(volumes[i], cases[i].volume) << cases[i].argument;
}

}  // namespace
