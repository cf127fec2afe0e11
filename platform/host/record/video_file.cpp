#include "platform/host/record/video_file.h"

#include <cerrno>
#include <cstring>

#include "platform/host/record/video_format.h"
#include "platform/os/system.h"

namespace platform {
namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of(os::kPathSeparators);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool LooksLikeVideo(const std::string& path) {
  const int fd = os::OpenForReading(path);
  if (fd < 0) return false;
  std::string head(LongestVideoHead(), '\0');
  const long got = os::Read(fd, head.data(), head.size());
  os::Close(fd);
  if (got < 0) return false;
  head.resize(static_cast<size_t>(got));
  return VideoFormatOfHead(head) != nullptr;
}

bool CheckVideoTarget(const std::string& path, bool overwrite, std::string& error) {
  error = os::NameProblem(path);
  if (!error.empty()) return false;
  const os::Kind kind = os::KindOf(path);
  if (kind != os::Kind::Missing) {
    if (kind == os::Kind::Folder) {
      error = "it is a folder";
      return false;
    }
    if (!overwrite) {
      error = "a file of that name exists; remove it, name another or give --overwrite";
      return false;
    }
    if (kind != os::Kind::File || !LooksLikeVideo(path)) {
      error = "the file of that name is not a video, which --overwrite alone replaces";
      return false;
    }
  } else if (errno != ENOENT) {
    error = std::strerror(errno);
    return false;
  }
  const std::string folder = FolderOf(path);
  const os::Kind folderKind = os::KindOf(folder);
  if (folderKind == os::Kind::Missing) {
    error = std::string(std::strerror(errno)) + " (the folder " + folder + ")";
    return false;
  }
  if (folderKind != os::Kind::Folder) {
    error = folder + " is not a folder";
    return false;
  }
  return true;
}

std::string MakeFolderBeside(const std::string& path, std::string& error) {
  const std::string made = os::MakeUniqueFolder(path + ".pieces-");
  if (made.empty()) error = std::strerror(errno);
  return made;
}

bool PutInPlace(const std::string& made, const std::string& path, bool overwrite, std::string& error) {
  // Without --overwrite, a file that appeared meanwhile under the name is kept.
  const bool done = overwrite ? os::Replace(made, path) : os::LinkNew(made, path);
  if (!done) {
    error = errno == EEXIST ? std::string("a file of that name appeared meanwhile") : std::strerror(errno);
    return false;
  }
  return true;
}

void RemoveFolder(const std::string& folder) {
  if (!folder.empty()) os::RemoveTree(folder);
}

}  // namespace platform
