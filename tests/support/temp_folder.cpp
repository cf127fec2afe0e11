#include "temp_folder.h"

#include <fstream>
#include <sstream>

#include "platform/os/system.h"

namespace testing_support {

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::filesystem::path MakeTempDir(const std::string& tag) {
  namespace os = platform::os;
  const std::string made =
      os::MakeUniqueFolder(os::Utf8(std::filesystem::temp_directory_path() / ("tessarine-" + tag + "-")));
  return made.empty() ? std::filesystem::path() : os::PathOf(made);
}

}  // namespace testing_support
