#include "platform/machine/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#ifdef _WIN32
#include <filesystem>
#endif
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

#ifdef _WIN32

// The machine's one seam to Windows: its paths are UTF-8, Windows takes them
// wide; files are read in binary, without the C library's text translation.
// Windows has no pipes or devices that would block an open here, nor sockets
// by name.
namespace {

std::wstring WidePath(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end())).wstring();
}

bool IsPlainFile(const std::string& path) {
  struct _stat64 info {};
  return _wstat64(WidePath(path).c_str(), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
}

int OpenPlainFile(const std::string& path, std::FILE*& stream) {
  struct _stat64 info {};
  if (_wstat64(WidePath(path).c_str(), &info) == 0 && (info.st_mode & _S_IFMT) != _S_IFREG) return kErrorAccessDenied;
  stream = _wfopen(WidePath(path).c_str(), L"rb");
  return stream == nullptr ? DosErrorFromErrno(errno) : 0;
}

// Positions and sizes past 2 GiB: Windows' long is 32 bits.
bool SeekTo(std::FILE* stream, uint32_t position) { return _fseeki64(stream, position, SEEK_SET) == 0; }

bool SizeOf(std::FILE* stream, uint64_t& size) {
  struct _stat64 info {};
  if (_fstat64(_fileno(stream), &info) != 0) return false;
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

}  // namespace

#else

namespace {

bool IsPlainFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int OpenPlainFile(const std::string& path, std::FILE*& stream) {
  // Non-blocking, so that opening a pipe or a device never waits; only a
  // plain file is kept, and its reads block again as usual.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    struct stat info {};
    // A socket refuses the open itself; DOS would call it a non-file too.
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return kErrorAccessDenied;
    return DosErrorFromErrno(error);
  }
  struct stat info {};
  int error = 0;
  if (fstat(fd, &info) != 0) error = DosErrorFromErrno(errno);
  else if (!S_ISREG(info.st_mode)) error = kErrorAccessDenied;
  else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) error = DosErrorFromErrno(errno);
  if (error != 0) {
    close(fd);
    return error;
  }
  stream = fdopen(fd, "rb");
  if (stream == nullptr) {
    error = DosErrorFromErrno(errno);
    close(fd);
    return error;
  }
  return 0;
}

bool SeekTo(std::FILE* stream, uint32_t position) {
  return fseeko(stream, static_cast<off_t>(position), SEEK_SET) == 0;
}

bool SizeOf(std::FILE* stream, uint64_t& size) {
  struct stat info {};
  if (fstat(fileno(stream), &info) != 0) return false;
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

}  // namespace

#endif

int DosOpenFile(const char* name, DosFile& file) {
  std::FILE* stream = nullptr;
  const int error = OpenPlainFile(HostPath(name), stream);
  if (error != 0) return error;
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
  if (!SeekTo(file.stream(), position)) RunError(DosErrorFromErrno(errno), where);
}

uint32_t DosFileSize(DosFile& file, std::source_location where) {
  uint64_t size = 0;
  if (!SizeOf(file.stream(), size)) RunError(DosErrorFromErrno(errno), where);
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

bool DosFileExists(const char* name) { return IsPlainFile(HostPath(name)); }

}  // namespace platform
