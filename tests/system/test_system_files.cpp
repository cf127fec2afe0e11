// The operating system's files by UTF-8 name, deep enough to pass Windows'
// old limit of 260 characters, which the C++ library's own calls do not reach
// there.
#include <gtest/gtest.h>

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
    for (int i = 1; i < 8; ++i)
      path += "/" + std::string(i == 3 ? "d\xC3\xA9j\xC3\xA0" : "folder") + std::string(34, 'x');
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

}  // namespace
