// The machine's current folder: the show's plain file names resolve there,
// whatever the process's own current folder is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/machine/runtime.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// `expected` is compared as text, so the paths are joined but not normalised: "." gives
// "./sh.pcx".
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
    // The folder gets a slash only where it has none, and an empty folder adds nothing. An
    // absolute name ignores the folder, and an empty name stays empty.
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

}  // namespace
