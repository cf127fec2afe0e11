// DOS file access for the show: open, position, size, block read. Every
// failure takes the fatal-error path with the DOS error number, as a program
// built with I/O checking does.
#pragma once
#include <cstdint>
#include <cstdio>
#include <source_location>
#include <string>

namespace platform {

class DosFile {
 public:
  DosFile() = default;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;
  ~DosFile();
  std::FILE* stream() const { return stream_; }

 private:
  friend int DosOpenFile(const char*, DosFile&);
  std::FILE* stream_ = nullptr;
};

// The machine's current folder, which relative file names are resolved
// against: a host path, empty for the process's own current folder. The
// process never changes its folder, so the user's own relative paths keep
// meaning what they meant where the user stands.
void SetCurrentFolder(std::string folder);
const std::string& CurrentFolder();
// The host path of a file name as the show gives it.
std::string HostPath(const char* name);

// Opens an existing file for reading.
DosFile DosOpen(const char* name, std::source_location where = std::source_location::current());
// Opens `name` for reading when it is a plain file, without waiting on a
// device or a pipe: 0, or the DOS error number (access denied for a folder,
// a device or a pipe, which DOS cannot open as a file).
int DosOpenFile(const char* name, DosFile& file);
void DosSeek(DosFile& file, uint32_t position, std::source_location where = std::source_location::current());
uint32_t DosFileSize(DosFile& file, std::source_location where = std::source_location::current());
// Reads exactly count bytes; fewer is run-time error 100.
void DosBlockRead(DosFile& file, void* buffer, uint32_t count,
                  std::source_location where = std::source_location::current());
// True for a plain file that exists (not a folder, a device or a pipe).
bool DosFileExists(const char* name);

// The DOS number for an errno value.
int DosErrorFromErrno(int error);

}  // namespace platform
