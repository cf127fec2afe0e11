#include "platform/machine/files.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/machine/runtime.h"

namespace platform {
namespace {

std::string currentFolder;

}  // namespace

void SetCurrentFolder(std::string folder) { currentFolder = std::move(folder); }

const std::string& CurrentFolder() { return currentFolder; }

std::string HostPath(const char* name) {
  if (currentFolder.empty() || name[0] == '/' || name[0] == '\0') return name;
  return currentFolder.back() == '/' ? currentFolder + name : currentFolder + '/' + name;
}

DosFile::DosFile(DosFile&& other) noexcept : stream_(std::exchange(other.stream_, nullptr)) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = std::exchange(other.stream_, nullptr);
  }
  return *this;
}

DosFile::~DosFile() {
  if (stream_ != nullptr) std::fclose(stream_);
}

int DosErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kErrorPathNotFound;
    case EMFILE:
    case ENFILE: return kErrorTooManyFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return kErrorAccessDenied;
    case EBADF: return kErrorInvalidHandle;
    default: return kErrorReadFault;
  }
}

DosFile DosOpen(const char* name, std::source_location where) {
  DosFile file;
  file.stream_ = std::fopen(HostPath(name).c_str(), "rb");
  if (file.stream_ == nullptr) RunError(DosErrorFromErrno(errno), where);
  // DOS refuses to open a directory as a file.
  struct stat info {};
  if (fstat(fileno(file.stream_), &info) != 0) RunError(DosErrorFromErrno(errno), where);
  if (S_ISDIR(info.st_mode)) RunError(kErrorAccessDenied, where);
  return file;
}

void DosSeek(DosFile& file, uint32_t position, std::source_location where) {
  if (std::fseek(file.stream(), static_cast<long>(position), SEEK_SET) != 0) RunError(DosErrorFromErrno(errno), where);
}

uint32_t DosFileSize(DosFile& file, std::source_location where) {
  struct stat info {};
  if (fstat(fileno(file.stream()), &info) != 0) RunError(DosErrorFromErrno(errno), where);
  // DOS sizes are 32-bit.
  return static_cast<uint32_t>(info.st_size);
}

void DosBlockRead(DosFile& file, void* buffer, uint32_t count, std::source_location where) {
  errno = 0;
  const size_t got = std::fread(buffer, 1, count, file.stream());
  if (got == count) return;
  if (std::ferror(file.stream())) RunError(DosErrorFromErrno(errno), where);
  RunError(kErrorDiskRead, where);
}

bool DosFileExists(const char* name) {
  struct stat info {};
  return stat(HostPath(name).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace platform
