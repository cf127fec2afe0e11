// The machine's current folder: the show's plain file names resolve there,
// whatever the process's own current folder is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/machine/runtime.h"
#include "platform/os/system.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct PathCase {
  const char* folder;
  const char* name;
  const char* expected;
};

TEST(CurrentFolder, RelativeNamesResolveThereAndAbsoluteOnesStay) {
  const PathCase cases[] = {
      {"", "sh.pcx", "sh.pcx"},
      {".", "sh.pcx", "./sh.pcx"},
      {"/srv/data", "sh.pcx", "/srv/data/sh.pcx"},
      {"/srv/data/", "vortan_9.mod", "/srv/data/vortan_9.mod"},
      {"relative/data", "sh.pcx", "relative/data/sh.pcx"},
      {"/srv/data", "/elsewhere/sh.pcx", "/elsewhere/sh.pcx"},
      {"/srv/data", "", ""},
  };
  for (const PathCase& c : cases) {
    platform::SetCurrentFolder(c.folder);
    EXPECT_EQ(platform::HostPath(c.name), c.expected) << c.folder << " + " << c.name;
  }
  platform::ResetMachine();
  EXPECT_EQ(platform::CurrentFolder(), "");
}

TEST(CurrentFolder, FilesAreFoundAndOpenedInItNotInTheProcesssFolder) {
  const fs::path dir = testing_support::MakeTempDir("folder");
  std::ofstream(dir / "here.bin", std::ios::binary) << "abc";
  platform::ResetMachine();
  EXPECT_FALSE(platform::DosFileExists("here.bin"));
  platform::SetCurrentFolder(dir.string());
  EXPECT_TRUE(platform::DosFileExists("here.bin"));
  EXPECT_FALSE(platform::DosFileExists("missing.bin"));
  {
    // Closed before the folder goes: Windows removes no open file.
    platform::DosFile file = platform::DosOpen("here.bin");
    EXPECT_EQ(platform::DosFileSize(file), 3u);
  }
  try {
    platform::DosOpen("missing.bin");
    ADD_FAILURE() << "a missing file opened";
  } catch (const platform::ProgramExit& exit) {
    EXPECT_EQ(exit.status, platform::kErrorFileNotFound);
  }
  platform::ResetMachine();
  fs::remove_all(dir);
}

// The machine names its files as the rest of the program does: a folder
// past Windows' old limit of 260 characters, one of its names not ASCII, is
// read there as anywhere.
TEST(CurrentFolder, AFileIsReadPastTheOldPathLimit) {
  namespace os = platform::os;
  const std::string root = os::Utf8(testing_support::MakeTempDir("deep-folder"));
  std::string folder = root;
  for (int i = 0; i < 8; ++i) folder.append("/").append(i == 3 ? "d\xC3\xA9j\xC3\xA0" : "folder").append(34, 'x');
  ASSERT_GT(folder.size(), 300u);
  ASSERT_TRUE(os::MakeFolders(folder)) << folder;
  const std::string bytes = "PCX\r\n\x1A\n\r";
  const int fd = os::CreateNewFile(folder + "/deep.bin");
  ASSERT_GE(fd, 0);
  ASSERT_EQ(os::WriteAll(fd, bytes.data(), bytes.size()), bytes.size());
  ASSERT_TRUE(os::Close(fd));

  platform::ResetMachine();
  platform::SetCurrentFolder(folder);
  EXPECT_TRUE(platform::DosFileExists("deep.bin"));
  {
    platform::DosFile file = platform::DosOpen("deep.bin");
    EXPECT_EQ(platform::DosFileSize(file), bytes.size());
    platform::DosSeek(file, 3);
    char got[5] = {};
    platform::DosBlockRead(file, got, sizeof got);
    EXPECT_EQ(std::string(got, sizeof got), bytes.substr(3, sizeof got));
  }
  platform::ResetMachine();
  os::RemoveTree(root);
}

}  // namespace
