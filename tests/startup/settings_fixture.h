// The settings tests' fixture: each test its own config folder, the usual
// place of the settings file being in it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/startup/command_line.h"
#include "platform/host/startup/settings_file.h"
#include "platform/os/system.h"
#include "platform/machine/show_marker.h"
#include "sequence/demo.h"
#include "tests/support/temp_folder.h"

namespace platform {

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    DeclareShowParts(DemoParts());
    root_ = testing_support::MakeTempDir("settings");
    config_ = root_ / "config";
    file_ = config_ / "tessarine" / "tessarine.conf";
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  void Write(const std::string& text) const {
    std::filesystem::create_directories(file_.parent_path());
    std::ofstream(file_, std::ios::binary) << text;
  }
  std::optional<CommandLine> Parse(std::vector<std::string> args, OptionError& error) const {
    args.insert(args.begin(), "tessarine");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    const std::string config = config_.string();
    // The usual place is the config folder's: $XDG_CONFIG_HOME, or on Windows %APPDATA%.
    SettingsPlace place;
    if (os::kWindowsPlaces) {
      place.appData = config;
      place.windows = true;
    } else {
      place.xdgConfigHome = config.c_str();
      place.home = "/nonexistent";
    }
    return ParseCommandLine(int(argv.size()), argv.data(), place, error);
  }
  // The message of a file that cannot be used.
  std::string Refusal(const std::string& text, std::vector<std::string> args = {}) const {
    Write(text);
    OptionError error;
    EXPECT_FALSE(Parse(args, error).has_value()) << text;
    EXPECT_FALSE(error.ofCommandLine) << text;
    return error.message;
  }

  std::filesystem::path root_, config_, file_;
};

}  // namespace platform
