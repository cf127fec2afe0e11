// Files and folders for the tests, on every system the tests build for.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

// The whole file's bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

// A fresh, empty folder under the system's temporary folder.
std::filesystem::path MakeTempDir(const std::string& tag);

}  // namespace testing_support
