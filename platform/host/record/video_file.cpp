#include "platform/host/record/video_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace platform {
namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool LooksLikeVideo(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char head[12] = {};
  const ssize_t got = read(fd, head, sizeof head);
  close(fd);
  if (got < 12) return false;
  const auto at = [&head](size_t offset, const char* text) {
    return std::memcmp(head + offset, text, std::strlen(text)) == 0;
  };
  const bool isobmff = at(4, "ftyp");
  const bool ebml = head[0] == 0x1A && head[1] == 0x45 && head[2] == 0xDF && head[3] == 0xA3;
  const bool gif = at(0, "GIF87a") || at(0, "GIF89a");
  const bool webp = at(0, "RIFF") && at(8, "WEBP");
  return isobmff || ebml || gif || webp;
}

bool CheckVideoTarget(const std::string& path, bool overwrite, std::string& error) {
  struct stat file {};
  if (stat(path.c_str(), &file) == 0) {
    if (S_ISDIR(file.st_mode)) {
      error = "it is a folder";
      return false;
    }
    if (!overwrite) {
      error = "a file of that name exists; remove it, name another or give --overwrite";
      return false;
    }
    if (!S_ISREG(file.st_mode) || !LooksLikeVideo(path)) {
      error = "the file of that name is not a video, which --overwrite alone replaces";
      return false;
    }
  } else if (errno != ENOENT) {
    error = std::strerror(errno);
    return false;
  }
  const std::string folder = FolderOf(path);
  if (stat(folder.c_str(), &file) != 0) {
    error = std::string(std::strerror(errno)) + " (the folder " + folder + ")";
    return false;
  }
  if (!S_ISDIR(file.st_mode)) {
    error = folder + " is not a folder";
    return false;
  }
  return true;
}

std::string MakeFolderBeside(const std::string& path, std::string& error) {
  std::string pattern = path + ".pieces-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    error = std::strerror(errno);
    return "";
  }
  return name.data();
}

bool PutInPlace(const std::string& made, const std::string& path, bool overwrite, std::string& error) {
  // Without --overwrite, a file that appeared meanwhile under the name is kept.
  const int result = overwrite ? rename(made.c_str(), path.c_str()) : link(made.c_str(), path.c_str());
  if (result != 0) {
    error = errno == EEXIST ? std::string("a file of that name appeared meanwhile") : std::strerror(errno);
    return false;
  }
  return true;
}

void RemoveFolder(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace platform
