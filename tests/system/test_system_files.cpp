// The operating system's files by UTF-8 name, deep enough to pass Windows'
// old limit of 260 characters, which the C++ library's own calls do not reach
// there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/os/system.h"
#include "tests/support/temp_folder.h"

namespace {

namespace os = platform::os;

class SystemFiles : public ::testing::Test {
 protected:
  void SetUp() override { root_ = os::Utf8(testing_support::MakeTempDir("system-files")); }
  void TearDown() override { os::RemoveTree(root_); }

  // The first of eight folders of some 40 characters each, one of them not
  // ASCII, below the root; and the last.
  std::string Top() const { return root_ + "/folder" + std::string(34, 'x'); }
  std::string Deep() const {
    std::string path = Top();
    for (int i = 1; i < 8; ++i) path.append("/").append(i == 3 ? "d\xC3\xA9j\xC3\xA0" : "folder").append(34, 'x');
    return path;
  }

  std::string root_;
};

TEST_F(SystemFiles, AFileIsMadeSizedListedAndRemovedPastTheOldPathLimit) {
  const std::string folder = Deep();
  ASSERT_GT(folder.size(), 300u);
  ASSERT_TRUE(os::MakeFolders(folder)) << folder;
  EXPECT_EQ(os::KindOf(folder), os::Kind::Folder);

  const std::string file = folder + "/show.mkv";
  const int fd = os::CreateNewFile(file);
  ASSERT_GE(fd, 0);
  const std::vector<char> bytes(12345, '\n');  // newlines: written as they are, never as CR LF
  EXPECT_EQ(os::WriteAll(fd, bytes.data(), bytes.size()), bytes.size());
  ASSERT_TRUE(os::Close(fd));

  uint64_t size = 0;
  ASSERT_TRUE(os::FileSize(file, size));
  EXPECT_EQ(size, bytes.size());
  EXPECT_EQ(os::KindOf(file), os::Kind::File);
  std::vector<os::Entry> entries;
  ASSERT_TRUE(os::ListFolder(folder, entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "show.mkv");
  EXPECT_TRUE(entries[0].file);

  os::RemoveTree(Top());
  EXPECT_EQ(os::KindOf(folder), os::Kind::Missing);
  EXPECT_FALSE(os::FileSize(file, size));
}

// What the machine reads: a plain file, deep, in binary, with its size and
// any position; a folder is no file, and a missing file is missing.
TEST_F(SystemFiles, APlainFileOpensForReadingPastTheOldPathLimitAndNothingElseDoes) {
  const std::string folder = Deep();
  ASSERT_TRUE(os::MakeFolders(folder)) << folder;
  std::string bytes;
  for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<char>(i * 7));  // CR, LF and Ctrl+Z among them
  const int fd = os::CreateNewFile(folder + "/sh.pcx");
  ASSERT_GE(fd, 0);
  ASSERT_EQ(os::WriteAll(fd, bytes.data(), bytes.size()), bytes.size());
  ASSERT_TRUE(os::Close(fd));

  bool notFile = true;
  std::FILE* stream = os::OpenFileForReading(folder + "/sh.pcx", notFile);
  ASSERT_NE(stream, nullptr) << errno;
  EXPECT_FALSE(notFile);
  uint64_t size = 0;
  EXPECT_TRUE(os::StreamSize(stream, size));
  EXPECT_EQ(size, bytes.size());
  for (const uint64_t at : {uint64_t{65530}, uint64_t{13}, uint64_t{0}}) {
    char got[6] = {};
    ASSERT_TRUE(os::Seek(stream, at));
    ASSERT_EQ(std::fread(got, 1, sizeof got, stream), sizeof got);
    EXPECT_EQ(std::string(got, sizeof got), bytes.substr(at, sizeof got)) << at;
  }
  std::fclose(stream);

  notFile = false;
  EXPECT_EQ(os::OpenFileForReading(folder, notFile), nullptr);
  EXPECT_TRUE(notFile);
  notFile = true;
  errno = 0;
  EXPECT_EQ(os::OpenFileForReading(folder + "/missing.pcx", notFile), nullptr);
  EXPECT_FALSE(notFile);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(SystemFiles, NothingHasNoSizeAndAnEmptyFileHasNone) {
  uint64_t size = 7;
  EXPECT_FALSE(os::FileSize(root_ + "/missing.mkv", size));
  EXPECT_EQ(size, 7u);
  const int fd = os::CreateNewFile(root_ + "/empty.mkv");
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(os::Close(fd));
  ASSERT_TRUE(os::FileSize(root_ + "/empty.mkv", size));
  EXPECT_EQ(size, 0u);
}

// The whole file `name` of the folder, or "missing".
std::string Contents(const os::Folder& folder, const std::string& name) {
  const int fd = folder.OpenForReading(name);
  if (fd < 0) return "missing";
  std::string text(64, '\0');
  const long got = os::Read(fd, text.data(), text.size());
  os::Close(fd);
  text.resize(got < 0 ? 0 : static_cast<size_t>(got));
  return text;
}

bool WriteNew(const os::Folder& folder, const std::string& name, const std::string& text) {
  const int fd = folder.CreateNew(name);
  if (fd < 0) return false;
  const bool written = os::WriteAll(fd, text.data(), text.size()) == text.size();
  return os::Close(fd) && written;
}

// A folder held open makes only new files (EEXIST for a name that has one),
// moves replace only when asked, and one process at a time locks it.
TEST_F(SystemFiles, AFolderHeldOpenMakesOnlyNewFilesAndReplacesOnlyWhenAsked) {
  const std::string top = root_ + "/held";
  ASSERT_TRUE(os::MakeFolder(top));
  os::Folder folder;
  ASSERT_TRUE(folder.Open(top));
  EXPECT_TRUE(folder.IsAt(top));
  EXPECT_FALSE(folder.IsAt(root_));
  ASSERT_TRUE(WriteNew(folder, "a.bin", "first"));
  EXPECT_EQ(folder.CreateNew("a.bin"), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(Contents(folder, "a.bin"), "first");
  os::Folder::Look look;
  ASSERT_TRUE(folder.LookAt("a.bin", look));
  EXPECT_TRUE(look.exists && look.file && !look.link && !look.folder && !look.others);
  ASSERT_TRUE(folder.LookAt("none", look));
  EXPECT_FALSE(look.exists);

  os::Folder sub, again;
  ASSERT_TRUE(folder.MakeFolder("sub", sub));
  EXPECT_FALSE(folder.MakeFolder("sub", again));
  EXPECT_EQ(errno, EEXIST);
  ASSERT_TRUE(WriteNew(sub, "b.bin", "second"));
  EXPECT_FALSE(sub.Move("b.bin", folder, "a.bin", false));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(Contents(folder, "a.bin"), "first");
  EXPECT_TRUE(sub.Move("b.bin", folder, "c.bin", false));
  EXPECT_EQ(Contents(sub, "b.bin"), "missing");
  EXPECT_TRUE(folder.Move("c.bin", folder, "a.bin", true));
  EXPECT_EQ(Contents(folder, "a.bin"), "second");

  std::string made;
  const int fd = folder.CreateUnique(".a.bin.", made);
  ASSERT_GE(fd, 0);
  os::Close(fd);
  EXPECT_EQ(made.size(), 13u);
  EXPECT_EQ(made.rfind(".a.bin.", 0), 0u);
  std::vector<os::Entry> entries;
  ASSERT_TRUE(folder.List(entries));
  std::sort(entries.begin(), entries.end(), [](const os::Entry& a, const os::Entry& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, made);
  EXPECT_EQ(entries[1].name, "a.bin");
  EXPECT_TRUE(entries[1].file);
  EXPECT_EQ(entries[2].name, "sub");
  EXPECT_FALSE(entries[2].file);

  EXPECT_TRUE(folder.Lock());
  os::Folder second;
  ASSERT_TRUE(second.Open(top));
  EXPECT_FALSE(second.Lock());
  EXPECT_EQ(errno, EWOULDBLOCK);
  second.Close();

  EXPECT_TRUE(folder.Remove(made));
  sub.Close();
  EXPECT_TRUE(folder.Remove("sub", true));
  EXPECT_FALSE(folder.Remove("sub", true));
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
