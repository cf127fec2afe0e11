// A folder held open on Linux: a name that is a link is never followed nor
// written through, and the folder renamed meanwhile is still the one written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/system.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
namespace os = platform::os;
using testing_support::ReadWholeFile;

constexpr const char* kTheirs = "not the program's\n";

TEST(FolderLinks, ANameThatIsALinkIsNeitherFollowedNorWrittenThrough) {
  const fs::path dir = testing_support::MakeTempDir("folder-links");
  const fs::path target = dir / "target";
  std::ofstream(target) << kTheirs;
  fs::create_directory(dir / "held");
  fs::create_symlink(target, dir / "held" / "link");
  os::Folder folder, sub;
  ASSERT_TRUE(folder.Open((dir / "held").string()));
  ASSERT_TRUE(folder.MakeFolder("sub", sub));

  EXPECT_EQ(folder.CreateNew("link"), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(folder.OpenForReading("link"), -1);
  os::Folder::Look look;
  ASSERT_TRUE(folder.LookAt("link", look));
  EXPECT_TRUE(look.exists && look.link && !look.file && !look.folder);
  std::string text;
  ASSERT_TRUE(folder.ReadLink("link", text));
  EXPECT_EQ(text, target.string());
  std::vector<os::Entry> entries;
  ASSERT_TRUE(folder.List(entries));
  for (const os::Entry& entry : entries) EXPECT_FALSE(entry.file) << entry.name;
  const int fd = sub.CreateNew("piece");
  ASSERT_GE(fd, 0);
  os::Close(fd);
  EXPECT_FALSE(sub.Move("piece", folder, "link", false));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_TRUE(folder.Remove("link"));
  EXPECT_FALSE(fs::is_symlink(dir / "held" / "link"));
  EXPECT_EQ(ReadWholeFile(target), kTheirs);

  // Renamed, and another folder under its old name: what is made by the
  // folder, and by its stable path, goes into it still.
  fs::rename(dir / "held", dir / "moved");
  fs::create_directory(dir / "held");
  EXPECT_FALSE(folder.IsAt((dir / "held").string()));
  EXPECT_TRUE(folder.IsAt((dir / "moved").string()));
  const int made = folder.CreateNew("new");
  ASSERT_GE(made, 0);
  os::Close(made);
  std::ofstream(sub.StablePath() + "/by-path") << "a piece\n";
  EXPECT_TRUE(fs::exists(dir / "moved" / "new"));
  EXPECT_EQ(ReadWholeFile(dir / "moved" / "sub" / "by-path"), "a piece\n");
  EXPECT_TRUE(fs::is_empty(dir / "held"));
  fs::remove_all(dir);
}

}  // namespace
