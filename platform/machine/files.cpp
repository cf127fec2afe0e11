#include "platform/machine/files.h"

#include <cerrno>
#include <utility>

#include "platform/machine/runtime.h"
#include "platform/os/system.h"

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

int DosOpenFile(const char* name, DosFile& file) {
  bool notFile = false;
  std::FILE* stream = os::OpenFileForReading(HostPath(name), notFile);
  // What DOS cannot open as a file is access denied.
  if (stream == nullptr) return notFile ? kErrorAccessDenied : DosErrorFromErrno(errno);
  file = DosFile();
  file.stream_ = stream;
  return 0;
}

DosFile DosOpen(const char* name, std::source_location where) {
  DosFile file;
  const int error = DosOpenFile(name, file);
  if (error != 0) RunError(error, where);
  return file;
}

void DosSeek(DosFile& file, uint32_t position, std::source_location where) {
  if (!os::Seek(file.stream(), position)) RunError(DosErrorFromErrno(errno), where);
}

uint32_t DosFileSize(DosFile& file, std::source_location where) {
  uint64_t size = 0;
  if (!os::StreamSize(file.stream(), size)) RunError(DosErrorFromErrno(errno), where);
  // DOS sizes are 32-bit.
  return static_cast<uint32_t>(size);
}

void DosBlockRead(DosFile& file, void* buffer, uint32_t count, std::source_location where) {
  errno = 0;
  const size_t got = std::fread(buffer, 1, count, file.stream());
  if (got == count) return;
  if (std::ferror(file.stream())) RunError(DosErrorFromErrno(errno), where);
  RunError(kErrorDiskRead, where);
}

bool DosFileExists(const char* name) { return os::KindOf(HostPath(name)) == os::Kind::File; }

}  // namespace platform
