// Loading the module: good files load; bad ones give a clear one-line reason.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/host/sound/module_loading.h"
#include "platform/host/sound/music.h"
#include "tests/support/sound_test_support.h"

namespace {

bool LoadModule(const uint8_t* data, size_t size, std::string& error) {
  platform::sound::NativeMusic music;
  return music.Load(data, size, error);
}

std::vector<uint8_t> Cut(std::vector<uint8_t> data, size_t size) {
  data.resize(size);
  return data;
}

std::vector<uint8_t> Text(size_t size) {
  const std::string line = "This is a plain text file, not music.\n";
  std::vector<uint8_t> data;
  while (data.size() < size) data.insert(data.end(), line.begin(), line.end());
  return Cut(data, size);
}

std::vector<uint8_t> Random(size_t size) {
  std::mt19937 random(7);
  std::vector<uint8_t> data(size);
  for (auto& b : data) b = static_cast<uint8_t>(random());
  return data;
}

struct BadFile {
  const char* name;
  std::vector<uint8_t> data;
  std::string reason;
};

TEST(SoundModule, BadFilesAreRefusedWithTheirReason) {
  const std::vector<uint8_t> tiny = sound_test::TinyModule();
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  png.resize(2000);
  std::vector<uint8_t> noPatterns = Cut(tiny, 1084);
  const std::vector<BadFile> files = {
      {"empty", {}, "the file is empty"},
      {"a word", Text(5), "the file is not a module"},
      {"text", Text(3000), "the file is not a module"},
      {"zeros", std::vector<uint8_t>(4096, 0), "the file is not a module"},
      {"random bytes", Random(4096), "the file is not a module"},
      {"a picture", png, "the file is not a module"},
      {"header only", noPatterns, "the file is truncated (1084 of 2236 bytes)"},
      {"pattern cut", Cut(tiny, 1500), "the file is truncated (1500 of 2236 bytes)"},
      {"last byte missing", Cut(tiny, tiny.size() - 1), "the file is truncated (2235 of 2236 bytes)"},
      {"huge", std::vector<uint8_t>(platform::sound::kLargestModule + 1, 0),
       "the file is too large for a module (16777217 bytes, at most 16777216)"},
  };
  ASSERT_EQ(tiny.size(), 2236u);
  for (const BadFile& f : files) {
    std::string error;
    EXPECT_FALSE(LoadModule(f.data.data(), f.data.size(), error)) << f.name;
    EXPECT_EQ(error, f.reason) << f.name;
  }
}

TEST(SoundModule, ShortBeginningsOfAModuleNeverLoadNorCrash) {
  const std::vector<uint8_t> tiny = sound_test::TinyModule();
  for (size_t size = 1; size < tiny.size(); size += 37) {
    const auto part = Cut(tiny, size);
    std::string error;
    EXPECT_FALSE(LoadModule(part.data(), part.size(), error)) << size;
    EXPECT_FALSE(error.empty()) << size;
  }
}

TEST(SoundModule, GoodModulesLoad) {
  for (const auto& module : {sound_test::TinyModule(), sound_test::ShowOrTinyModule()}) {
    std::string error;
    EXPECT_TRUE(LoadModule(module.data(), module.size(), error)) << error;
    EXPECT_TRUE(error.empty());
  }
}

}  // namespace
