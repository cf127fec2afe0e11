#include "platform/host/record/video_file.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>

#include "platform/host/record/video_format.h"
#include "platform/os/system.h"

namespace platform {
namespace {

// "clip.mp4" gives ".", "/clip.mp4" gives "/" and "out/clip.mp4" gives "out".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of(os::kPathSeparators);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of(os::kPathSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A folder made beside a video: the video's folder as it was then and the
// pieces' folder in it, both held open until the folder is removed, so that
// what is written, moved and removed stays in them however their paths
// change meanwhile.
struct MadeFolder {
  os::Folder beside;  // the video's folder
  std::string name;   // the pieces' folder's name in it
  os::Folder pieces;
};

// By the path MakeFolderBeside gave.
std::mutex madeMutex;
std::map<std::string, std::unique_ptr<MadeFolder>> madeFolders;

// The made folder that holds `path`, or null (with the lock held for it).
MadeFolder* MadeFolderOf(const std::string& path, std::string* inside = nullptr) {
  for (auto& [folder, made] : madeFolders) {
    if (path == folder || (path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
                           std::strchr(os::kPathSeparators, path[folder.size()]) != nullptr)) {
      if (inside != nullptr) *inside = path == folder ? "" : path.substr(folder.size() + 1);
      return made.get();
    }
  }
  return nullptr;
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
    os::Folder folder;
    os::Folder::Look look;
    if (folder.Open(FolderOf(path)) && folder.LookAt(NameOf(path), look) && look.others) {
      error = "the file of that name is another user's, which --overwrite does not replace";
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
  auto made = std::make_unique<MadeFolder>();
  if (!made->beside.Open(FolderOf(path))) {
    error = std::string(std::strerror(errno)) + " (the folder " + FolderOf(path) + ")";
    return {};
  }
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  for (int tries = 0;; ++tries) {
    made->name = NameOf(path) + ".pieces-";
    for (int i = 0; i < 6; ++i) made->name.push_back(kLetters[random() % (sizeof kLetters - 1)]);
    if (made->beside.MakeFolder(made->name, made->pieces)) break;
    if (errno != EEXIST || tries == 100) {
      error = std::strerror(errno);
      return {};
    }
  }
  const std::string handed = made->pieces.StablePath();
  std::lock_guard lock(madeMutex);
  madeFolders[handed] = std::move(made);
  return handed;
}

bool PutInPlace(const std::string& made, const std::string& path, bool overwrite, std::string& error) {
  std::lock_guard lock(madeMutex);
  std::string name;
  MadeFolder* folder = MadeFolderOf(made, &name);
  if (folder == nullptr || name.empty()) {
    error = "no folder of the program's holds " + made;
    return false;
  }
  if (!folder->beside.IsAt(FolderOf(path))) {
    error = "the folder " + FolderOf(path) + " changed during the run; the video is not put in what is there now";
    return false;
  }
  const std::string to = NameOf(path);
  os::Folder::Look look;
  if (overwrite && folder->beside.LookAt(to, look) && look.exists && (look.others || look.folder)) {
    error = look.folder ? "a folder of that name appeared meanwhile" : "the file of that name is another user's";
    return false;
  }
  // Without --overwrite, a file that appeared meanwhile under the name is kept.
  if (!folder->pieces.Move(name, folder->beside, to, overwrite)) {
    error = errno == EEXIST ? std::string("a file of that name appeared meanwhile") : std::strerror(errno);
    return false;
  }
  return true;
}

void RemoveFolder(const std::string& folder) {
  if (folder.empty()) return;
  std::lock_guard lock(madeMutex);
  const auto made = madeFolders.find(folder);
  if (made == madeFolders.end()) return;
  // Only the files in the pieces' folder and the folder itself, by their
  // folders: nothing that now has their paths.
  std::vector<os::Entry> entries;
  made->second->pieces.List(entries);
  for (const os::Entry& entry : entries) made->second->pieces.Remove(entry.name);
  made->second->pieces.Close();
  made->second->beside.Remove(made->second->name, true);
  madeFolders.erase(made);
}

}  // namespace platform
