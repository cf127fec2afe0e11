// The system layer's files by UTF-8 name, deep enough to pass Windows' old
// limit of 260 characters, which the C++ library's own calls do not reach
// there.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/system/system.h"
#include "temp_folder.h"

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
