// Windows: the wide API for every path, the C run-time's descriptors in
// binary mode for files, a job object for a child and all it starts.
#define NOMINMAX
#include <windows.h>
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <utility>

#include "platform/os/system.h"

namespace platform::os {
namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
  return text;
}

// A path for the wide API. Past MAX_PATH (less the 12 characters that
// CreateDirectoryW keeps for a file's name in the folder) the API takes a path
// only in full and with the \\?\ prefix, which turns off its parsing: so such
// a path becomes full first (separators, "." and ".." resolved), and the
// prefix is put before it. Every path on its way to the API passes here.
std::wstring WidePath(const std::string& utf8) {
  std::wstring wide = Wide(utf8);
  if (wide.starts_with(L"\\\\?\\")) {
    // Given so by the user: only the names this program joins to it with "/" need turning.
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return wide;
  }
  if (wide.empty()) return wide;
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (size == 0) return wide;
    if (size < full.size()) {
      full.resize(size);
      break;
    }
    full.resize(size);
  }
  if (full.size() < MAX_PATH - 12 || full.starts_with(L"\\\\.\\")) return wide;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share\...
  return L"\\\\?\\" + full;
}

// errno for the last Windows error, so that the messages read as on Linux.
void SetErrnoFromWindows(DWORD error = GetLastError()) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: errno = EACCES; break;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: errno = EEXIST; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    case ERROR_FILENAME_EXCED_RANGE: errno = ENAMETOOLONG; break;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY: errno = EINVAL; break;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: errno = EPIPE; break;
    case ERROR_NOT_SAME_DEVICE: errno = EXDEV; break;
    case ERROR_DIR_NOT_EMPTY: errno = ENOTEMPTY; break;
    default: errno = EIO; break;
  }
}

// Six characters for a new unique name.
std::string SixRandom() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::mutex mutex;
  static std::mt19937 random(std::random_device{}() ^ GetCurrentProcessId());
  std::lock_guard lock(mutex);
  std::string six;
  for (int i = 0; i < 6; ++i) six.push_back(kLetters[random() % (sizeof kLetters - 1)]);
  return six;
}

bool IsFileAt(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

const char* const kPathSeparators = "/\\";
const bool kWindowsPlaces = true;

std::filesystem::path PathOf(const std::string& utf8) { return std::filesystem::path(Wide(utf8)); }

std::string Utf8(const std::filesystem::path& path) { return Narrow(path.wstring()); }

int CreateNewFile(const std::string& path) {
  return _wopen(WidePath(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
}

int OpenForReading(const std::string& path) {
  return _wopen(WidePath(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

std::FILE* OpenStream(const std::string& path, const char* mode) {
  std::string binary = mode;
  if (binary.find('b') == std::string::npos) binary += 'b';
  return _wfopen(WidePath(path).c_str(), Wide(binary).c_str());
}

// Windows has no FIFO or device by a file's name that would keep an open
// waiting, nor sockets by name: what is no plain file is told by its kind.
std::FILE* OpenFileForReading(const std::string& path, bool& notFile) {
  const Kind kind = KindOf(path);
  notFile = kind == Kind::Folder || kind == Kind::Other;
  if (notFile) {
    errno = EACCES;
    return nullptr;
  }
  return OpenStream(path, "rb");
}

// Windows' long is 32 bits: the 64-bit calls.
bool StreamSize(std::FILE* stream, uint64_t& size) {
  struct _stat64 info {};
  if (_fstat64(_fileno(stream), &info) != 0) return false;
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool Seek(std::FILE* stream, uint64_t position) {
  return _fseeki64(stream, static_cast<__int64>(position), SEEK_SET) == 0;
}

long Read(int fd, void* buffer, size_t size) {
  return _read(fd, buffer, static_cast<unsigned>(std::min<size_t>(size, INT_MAX)));
}

long Write(int fd, const void* data, size_t size) {
  return _write(fd, data, static_cast<unsigned>(std::min<size_t>(size, INT_MAX)));
}

bool WriteAt(int fd, const void* data, size_t size, uint64_t offset) {
  const __int64 was = _lseeki64(fd, 0, SEEK_CUR);
  if (was < 0 || _lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) return false;
  size_t done = 0;
  while (done < size) {
    const long n = Write(fd, static_cast<const char*>(data) + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const int error = errno;
  _lseeki64(fd, was, SEEK_SET);
  errno = error;
  return done == size;
}

bool Truncate(int fd, uint64_t size) {
  const errno_t error = _chsize_s(fd, static_cast<__int64>(size));
  if (error != 0) errno = error;
  return error == 0;
}

bool Sync(int fd) { return _commit(fd) == 0; }

bool Close(int fd) { return _close(fd) == 0; }

bool RemoveFile(const std::string& path) { return _wunlink(WidePath(path).c_str()) == 0; }

bool Replace(const std::string& from, const std::string& to) {
  if (MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  SetErrnoFromWindows();
  return false;
}

bool LinkNew(const std::string& from, const std::string& to) {
  if (CreateHardLinkW(WidePath(to).c_str(), WidePath(from).c_str(), nullptr)) return true;
  SetErrnoFromWindows();
  return false;
}

Kind KindOf(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    SetErrnoFromWindows();
    return Kind::Missing;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Kind::Folder;
  return (attributes & FILE_ATTRIBUTE_DEVICE) ? Kind::Other : Kind::File;
}

bool FileSize(const std::string& path, uint64_t& size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) {
    SetErrnoFromWindows();
    return false;
  }
  size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

bool CanReadFolder(const std::string& path) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(WidePath(path + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    SetErrnoFromWindows();
    return false;
  }
  FindClose(search);
  return true;
}

bool MakeFolder(const std::string& path) { return _wmkdir(WidePath(path).c_str()) == 0; }

// Where the folders to make begin: past a drive's "C:", a share's
// \\server\share and the \\?\ prefix, which are there already.
size_t FirstFolderAt(const std::string& path) {
  const auto separator = [&path](size_t i) { return i < path.size() && (path[i] == '/' || path[i] == '\\'); };
  size_t at = 0;
  if (separator(0) && separator(1) && path.size() > 3 && path[2] == '?' && separator(3)) {
    at = 4;
  } else if (separator(0) && separator(1)) {
    at = path.find_first_of(kPathSeparators, 2);
    if (at != std::string::npos) at = path.find_first_of(kPathSeparators, at + 1);
    return at == std::string::npos ? path.size() : at;
  }
  return path.size() >= at + 2 && path[at + 1] == ':' ? at + 2 : at;
}

// Folder by folder from the top, through the API: the C++ library's own walk
// does not reach past MAX_PATH.
bool MakeFolders(const std::string& path) {
  const size_t first = FirstFolderAt(path);
  for (size_t end = path.find_first_of(kPathSeparators, first);; end = path.find_first_of(kPathSeparators, end + 1)) {
    const std::string folder = path.substr(0, end);
    const bool made = folder.size() <= first || std::strchr(kPathSeparators, folder.back()) != nullptr;
    if (!made && !CreateDirectoryW(WidePath(folder).c_str(), nullptr)) {
      const DWORD error = GetLastError();
      if (error != ERROR_ALREADY_EXISTS) {
        SetErrnoFromWindows(error);
        return false;
      }
      if (KindOf(folder) != Kind::Folder) {
        errno = ENOTDIR;
        return false;
      }
    }
    if (end == std::string::npos) return true;
  }
}

bool ListFolder(const std::string& path, std::vector<Entry>& entries) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(WidePath(path + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    SetErrnoFromWindows();
    return false;
  }
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entries.push_back({Narrow(name), !folder && (found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0});
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  if (error == ERROR_NO_MORE_FILES) return true;
  SetErrnoFromWindows(error);
  return false;
}

void RemoveTree(const std::string& path) {
  std::vector<Entry> entries;
  if (KindOf(path) != Kind::Folder) {
    RemoveFile(path);
    return;
  }
  ListFolder(path, entries);
  for (const Entry& entry : entries) RemoveTree(path + "\\" + entry.name);
  RemoveDirectoryW(WidePath(path).c_str());
}

std::string NameProblem(const std::string& path) { return WindowsNameProblem(path); }

std::string MakeUniqueFolder(const std::string& prefix) {
  for (int tries = 0; tries < 100; ++tries) {
    const std::string name = prefix + SixRandom();
    if (CreateDirectoryW(WidePath(name).c_str(), nullptr)) return name;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  SetErrnoFromWindows();
  return {};
}

namespace {

std::mutex locksMutex;
std::vector<HANDLE> locks;

// The lock of a folder: a named mutex of the folder's full name, which the
// system frees when the process ends however it ends; nothing is written
// into the folder. An index of `locks`, or -1 with EWOULDBLOCK when another
// holds it.
int LockFolder(const std::string& folder) {
  if (KindOf(folder) != Kind::Folder) {
    if (errno == 0 || KindOf(folder) != Kind::Missing) errno = ENOTDIR;
    return -1;
  }
  // The folder's final name (links followed), else its full one.
  std::wstring full;
  const HANDLE handle = CreateFileW(WidePath(folder).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    full.resize(GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED));
    full.resize(GetFinalPathNameByHandleW(handle, full.data(), static_cast<DWORD>(full.size()), FILE_NAME_NORMALIZED));
    CloseHandle(handle);
  }
  if (full.empty()) full = WidePath(folder);
  CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));  // the file system ignores case
  const std::wstring name = L"Local\\tessarine-capture-" + std::to_wstring(std::hash<std::wstring>{}(full));
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return static_cast<int>(0x7fffffff);  // no lock to take: unguarded
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    errno = EWOULDBLOCK;
    return -1;
  }
  std::lock_guard lock(locksMutex);
  locks.push_back(mutex);
  return static_cast<int>(locks.size() - 1);
}

void FreeLock(int lock) {
  std::lock_guard guard(locksMutex);
  if (lock < 0 || static_cast<size_t>(lock) >= locks.size() || locks[static_cast<size_t>(lock)] == nullptr) return;
  CloseHandle(locks[static_cast<size_t>(lock)]);
  locks[static_cast<size_t>(lock)] = nullptr;
}

}  // namespace

// --- a folder held open ---------------------------------------------------
//
// The folder's handle is held without FILE_SHARE_DELETE: while it is open the
// folder cannot be renamed or removed, so that its path names it still, and
// names are joined to that path. A name is never followed where it is a
// reparse point (a symbolic link, a junction): files are made with
// CREATE_NEW and opened with FILE_FLAG_OPEN_REPARSE_POINT.

namespace {

// A C run-time descriptor for the handle; -1 (the handle closed) when none is left.
int DescriptorOf(HANDLE handle, int flags) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (fd < 0) {
    CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

// What the handle is, and which file.
bool InformationOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  if (GetFileInformationByHandle(handle, &info)) return true;
  SetErrnoFromWindows();
  return false;
}

uint64_t IdOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return (uint64_t(info.dwVolumeSerialNumber) << 48) ^ (uint64_t(info.nFileIndexHigh) << 32) ^ info.nFileIndexLow;
}

// A handle on what has the path for looking at it (and its owner) alone,
// the reparse point itself where `itself`.
HANDLE LookingHandle(const std::string& path, bool itself) {
  return CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | (itself ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
}

// The user who runs the program, as the system names users; empty when the
// system does not say.
const std::vector<BYTE>& OwnUser() {
  static const std::vector<BYTE> user = [] {
    std::vector<BYTE> bytes;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return bytes;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> information(size);
    if (size > 0 && GetTokenInformation(token, TokenUser, information.data(), size, &size)) {
      const PSID sid = reinterpret_cast<TOKEN_USER*>(information.data())->User.Sid;
      bytes.assign(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid));
    }
    CloseHandle(token);
    return bytes;
  }();
  return user;
}

// Whether the program runs with the administrators' group (its new files are
// then the group's).
bool RunsAsAdministrator() {
  static const bool administrator = [] {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    BOOL member = FALSE;
    return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size) &&
           CheckTokenMembership(nullptr, sid, &member) && member;
  }();
  return administrator;
}

// The owner of what the handle holds: another user's, or the system's own
// (the administrators' or the system's account). Neither when the system
// does not say.
void OwnerOf(HANDLE handle, bool& others, bool& roots) {
  others = roots = false;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS)
    return;
  const std::vector<BYTE>& own = OwnUser();
  if (owner != nullptr && IsValidSid(owner) && !own.empty()) {
    const bool administrators = IsWellKnownSid(owner, WinBuiltinAdministratorsSid);
    roots = administrators || IsWellKnownSid(owner, WinLocalSystemSid);
    others = !EqualSid(owner, const_cast<BYTE*>(own.data())) && !(administrators && RunsAsAdministrator());
  }
  LocalFree(descriptor);
}

}  // namespace

Folder::~Folder() { Close(); }

Folder::Folder(Folder&& other) noexcept { *this = std::move(other); }

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, -1);
    lock_ = std::exchange(other.lock_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

void Folder::Close() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
  if (lock_ >= 0) FreeLock(lock_);
  lock_ = -1;
}

bool Folder::Open(const std::string& path) {
  Close();
  const HANDLE handle =
      CreateFileW(WidePath(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    SetErrnoFromWindows();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!InformationOf(handle, info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) errno = ENOTDIR;
    CloseHandle(handle);
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(handle);
  path_ = path;
  return true;
}

bool Folder::MakeFolder(const std::string& name, Folder& made) const {
  if (!CreateDirectoryW(WidePath(PathOf(name)).c_str(), nullptr)) {
    SetErrnoFromWindows();
    return false;
  }
  return made.Open(PathOf(name));
}

std::string Folder::PathOf(const std::string& name) const {
  return !path_.empty() && std::strchr(kPathSeparators, path_.back()) != nullptr ? path_ + name : path_ + "/" + name;
}

std::string Folder::StablePath() const { return path_; }

bool Folder::IsAt(const std::string& path) const {
  const HANDLE there = LookingHandle(path, false);
  if (there == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION thereInfo, ownInfo;
  const bool same = InformationOf(there, thereInfo) && InformationOf(reinterpret_cast<HANDLE>(handle_), ownInfo) &&
                    IdOf(thereInfo) == IdOf(ownInfo);
  CloseHandle(there);
  return same;
}

int Folder::CreateNew(const std::string& name, unsigned) const {
  const HANDLE file =
      CreateFileW(WidePath(PathOf(name)).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    SetErrnoFromWindows();
    return -1;
  }
  return DescriptorOf(file, _O_BINARY);
}

int Folder::CreateUnique(const std::string& prefix, std::string& made, unsigned permissions) const {
  for (int tries = 0; tries < 100; ++tries) {
    made = prefix + SixRandom();
    const int fd = CreateNew(made, permissions);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

int Folder::OpenForReading(const std::string& name) const {
  const HANDLE file = CreateFileW(WidePath(PathOf(name)).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    SetErrnoFromWindows();
    return -1;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!InformationOf(file, info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
    CloseHandle(file);
    errno = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? ELOOP : EINVAL;
    return -1;
  }
  return DescriptorOf(file, _O_RDONLY | _O_BINARY);
}

// `roots`: owned by the administrators or the system's account.
bool Folder::LookAt(const std::string& name, Look& look) const {
  look = {};
  const HANDLE handle = LookingHandle(PathOf(name), true);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    SetErrnoFromWindows(error);
    return error == ERROR_FILE_NOT_FOUND;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool looked = InformationOf(handle, info);
  if (looked) OwnerOf(handle, look.others, look.roots);
  CloseHandle(handle);
  if (!looked) return false;
  look.exists = true;
  look.link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  look.folder = !look.link && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  look.file = !look.link && !look.folder && (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
  look.id = IdOf(info);
  return true;
}

// The whole way to what the link names, as the system follows it.
bool Folder::ReadLink(const std::string& name, std::string& text) const {
  const HANDLE handle = LookingHandle(PathOf(name), false);
  if (handle == INVALID_HANDLE_VALUE) {
    SetErrnoFromWindows();
    return false;
  }
  std::wstring full(GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED), L'\0');
  full.resize(GetFinalPathNameByHandleW(handle, full.data(), static_cast<DWORD>(full.size()), FILE_NAME_NORMALIZED));
  CloseHandle(handle);
  if (full.empty()) {
    errno = EINVAL;
    return false;
  }
  text = Narrow(full);
  return true;
}

bool Folder::List(std::vector<Entry>& entries) const {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(WidePath(path_ + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    SetErrnoFromWindows();
    return false;
  }
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const DWORD notFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT;
    entries.push_back({Narrow(name), (found.dwFileAttributes & notFile) == 0});
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  if (error == ERROR_NO_MORE_FILES) return true;
  SetErrnoFromWindows(error);
  return false;
}

bool Folder::Remove(const std::string& name, bool folder) const {
  const std::wstring path = WidePath(PathOf(name));
  if (folder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str())) return true;
  SetErrnoFromWindows();
  return false;
}

bool Folder::Move(const std::string& name, const Folder& into, const std::string& to, bool replace) const {
  if (MoveFileExW(WidePath(PathOf(name)).c_str(), WidePath(into.PathOf(to)).c_str(),
                  replace ? MOVEFILE_REPLACE_EXISTING : 0))
    return true;
  SetErrnoFromWindows();
  return false;
}

bool Folder::Lock() {
  lock_ = LockFolder(path_);
  return lock_ >= 0 || errno != EWOULDBLOCK;
}

// Windows files have no owner's permission bits to set.
bool SetPermissions(int, unsigned) { return true; }

int MakeNewFile(const std::string& path) {
  const HANDLE file =
      CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    SetErrnoFromWindows();
    return -1;
  }
  return DescriptorOf(file, _O_BINARY);
}

bool IsTerminal(int fd) {
  DWORD mode = 0;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// A pipe's write fails with ERROR_NO_DATA once its reader has closed it (or
// ERROR_BROKEN_PIPE), which the C library keeps in _doserrno beside errno.
bool ReaderHasGone(int error) {
  const unsigned long system = _doserrno;
  return error == EPIPE || (error == EINVAL && (system == ERROR_NO_DATA || system == ERROR_BROKEN_PIPE));
}

// No SIGPIPE or SIGXFSZ: a failed write is only a failed write.
void IgnoreWriteSignals() {}

namespace {

void (*stopCall)(int) = nullptr;
// While set, every stop goes to it (TakeStopSignals).
void (*volatile takenCall)(int) = nullptr;
volatile LONG stops = 0;

// The console's events as Linux's signals: Ctrl+C and Ctrl+Break as SIGINT,
// a closed console, a logoff or a shutdown as SIGHUP.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  constexpr int kInterrupt = 2, kHangUp = 1;
  const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  const int signal = interrupt ? kInterrupt : kHangUp;
  const bool again = InterlockedIncrement(&stops) > 1;
  void (*const taken)(int) = takenCall;
  if (taken != nullptr) {
    taken(signal);
  } else {
    if (again) ExitProcess(static_cast<UINT>(128 + signal));
    stopCall(signal);
  }
  // Windows ends the process when this returns from a close; the show ends
  // itself first (Windows allows it about five seconds).
  if (!interrupt) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void HandleStopSignals(void (*onStop)(int signal)) {
  stopCall = onStop;
  takenCall = nullptr;
  stops = 0;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void TakeStopSignals(void (*onStop)(int signal)) { takenCall = onStop; }

void ReleaseStopSignals() { takenCall = nullptr; }

unsigned UsableProcessors() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
  return std::max(1u, std::thread::hardware_concurrency());
}

std::string OwnExecutable() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD got = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (got == 0) return {};
    if (got < name.size()) {
      name.resize(got);
      return Narrow(name);
    }
    name.resize(name.size() * 2);
  }
}

std::vector<std::string> Arguments(int argc, char** argv) {
  // main's own arguments are the system's code page: the wide command line
  // has them whole. Any others (the program run inside a test) are UTF-8
  // already, and are not this process's command line. main's are a copy
  // of the run-time's (MinGW's start-up duplicates them), so they are told
  // apart by what they say.
  bool ownArguments = argc == __argc;
  for (int i = 0; ownArguments && i < argc; ++i) ownArguments = std::strcmp(argv[i], __argv[i]) == 0;
  if (!ownArguments) return std::vector<std::string>(argv, argv + argc);
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Narrow(wide[i]));
  LocalFree(wide);
  return arguments;
}

std::string Environment(const char* name) {
  const wchar_t* value = _wgetenv(Wide(name).c_str());
  return value == nullptr ? std::string() : Narrow(value);
}

void SetEnvironmentDefault(const char* name, const char* value) {
  if (_wgetenv(Wide(name).c_str()) == nullptr) _wputenv_s(Wide(name).c_str(), Wide(value).c_str());
}

// A program of the window subsystem starts without a console: it takes the
// one it was started from, if any, for stdout and stderr that the parent
// did not send elsewhere.
void AttachToConsole() {
  if (GetConsoleWindow() != nullptr || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
  const auto reopen = [](std::FILE* stream, DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || _fileno(stream) < 0 ||
        _get_osfhandle(_fileno(stream)) < 0) {
      if (std::freopen("CONOUT$", "w", stream) != nullptr)
        setvbuf(stream, nullptr, which == STD_ERROR_HANDLE ? _IONBF : _IOLBF, 0);
    }
  };
  reopen(stdout, STD_OUTPUT_HANDLE);
  reopen(stderr, STD_ERROR_HANDLE);
}

// --- a child process --------------------------------------------------------

namespace {

// One argument as the C run-time's command-line parser reads it back.
std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  for (size_t i = 0;; ++i) {
    size_t backslashes = 0;
    while (i < argument.size() && argument[i] == L'\\') {
      ++i;
      ++backslashes;
    }
    if (i == argument.size()) {
      quoted.append(backslashes * 2, L'\\');
      break;
    }
    if (argument[i] == L'"') {
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    quoted.push_back(argument[i]);
  }
  return quoted + L"\"";
}

// The program beside the .exe, else the first on PATH; empty when none.
std::wstring FindProgram(const std::string& program) {
  const std::wstring file = Wide(program) + L".exe";
  const std::filesystem::path own = PathOf(OwnExecutable());
  if (!own.empty() && IsFileAt((own.parent_path() / file).wstring())) return (own.parent_path() / file).wstring();
  const wchar_t* path = _wgetenv(L"PATH");
  std::wstring folders = path == nullptr ? L"" : path;
  size_t start = 0;
  while (start <= folders.size()) {
    const size_t end = std::min(folders.find(L';', start), folders.size());
    std::wstring folder = folders.substr(start, end - start);
    start = end + 1;
    folder.erase(std::remove(folder.begin(), folder.end(), L'"'), folder.end());
    if (folder.empty()) continue;
    const std::wstring candidate = (std::filesystem::path(folder) / file).wstring();
    if (IsFileAt(candidate)) return candidate;
  }
  return {};
}

HANDLE Inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return nullptr;
  return copy;
}

// The child's input: a named pipe of our own whose end here is overlapped,
// so that a write can wait a while and give up (an anonymous pipe's write
// blocks until the reader takes it all). Its name is unique to this program
// and the pipe takes no second connection.
bool InputPipe(HANDLE& ours, HANDLE& theirs) {
  static std::atomic<unsigned> made{0};
  const std::wstring name =
      L"\\\\.\\pipe\\tessarine-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(made++);
  ours = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                          PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 1 << 20, 0, 0, nullptr);
  if (ours == INVALID_HANDLE_VALUE) {
    SetErrnoFromWindows();
    return false;
  }
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  theirs = CreateFileW(name.c_str(), GENERIC_READ, 0, &inherit, OPEN_EXISTING, 0, nullptr);
  if (theirs == INVALID_HANDLE_VALUE) {
    SetErrnoFromWindows();
    CloseHandle(ours);
    return false;
  }
  return true;
}

// The one write to a child's input at a time: an overlapped request that
// ends when the child has taken all of it. It is waited on, a while at a
// time, and never cancelled while the child reads: a cancelled write's count
// of what went in cannot be trusted (under Wine the stream came out torn), so
// nothing is ever resumed from one.
struct InputWrite {
  OVERLAPPED request{};
  HANDLE ended = nullptr;  // the event the request sets as it ends
  const void* data = nullptr;
  DWORD size = 0;
  bool underWay = false;
};

// A write at most this long, so that each one that ends says how far the
// child has read.
constexpr size_t kLongestWrite = 256 << 10;

// The child's output, read to its end: an anonymous pipe.
bool OutputPipe(HANDLE& ours, HANDLE& theirs) {
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&ours, &writeEnd, nullptr, 0)) {
    SetErrnoFromWindows();
    return false;
  }
  theirs = Inheritable(writeEnd);
  CloseHandle(writeEnd);
  return true;
}

}  // namespace

std::string Child::HowToGet(const std::string& program) {
  return "put " + program + ".exe beside tessarine.exe or in a folder of PATH";
}

Child::~Child() {
  CloseInput();
  if (id_ != -1) CloseHandle(reinterpret_cast<HANDLE>(id_));
  if (group_ != -1) CloseHandle(reinterpret_cast<HANDLE>(group_));
}

bool Child::Start(const std::string& program, const std::vector<std::string>& args, Pipe pipe, bool& notFound) {
  notFound = false;
  const std::wstring file = FindProgram(program);
  if (file.empty()) {
    notFound = true;
    errno = ENOENT;
    return false;
  }
  std::wstring commandLine = Quoted(file);
  for (const std::string& argument : args) commandLine += L" " + Quoted(Wide(argument));

  HANDLE ours = nullptr, theirs = nullptr;
  if (pipe == Pipe::Input ? !InputPipe(ours, theirs) : !OutputPipe(ours, theirs)) return false;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                  OPEN_EXISTING, 0, nullptr);
  // An answer's error stream goes with it into the pipe.
  HANDLE errors = pipe == Pipe::Output ? theirs : Inheritable(GetStdHandle(STD_ERROR_HANDLE));
  if (errors == nullptr) errors = null;

  // Exactly these handles go to the child, whatever else is inheritable.
  std::vector<HANDLE> handles{theirs, null};
  if (errors != null && errors != theirs) handles.push_back(errors);
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> list(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
  InitializeProcThreadAttributeList(attributes, 1, 0, &size);
  UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                            handles.size() * sizeof(HANDLE), nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = pipe == Pipe::Input ? theirs : null;
  startup.StartupInfo.hStdOutput = pipe == Pipe::Output ? theirs : null;
  startup.StartupInfo.hStdError = errors;
  startup.lpAttributeList = attributes;
  PROCESS_INFORMATION started{};
  // A group of its own, so that the console's Ctrl+C reaches only this
  // program; suspended until it is in the job that ends it with all it starts.
  const BOOL made = CreateProcessW(file.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                   CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                   nullptr, &startup.StartupInfo, &started);
  const DWORD error = GetLastError();
  DeleteProcThreadAttributeList(attributes);
  CloseHandle(theirs);
  if (errors != null && errors != theirs) CloseHandle(errors);
  CloseHandle(null);
  if (!made) {
    CloseHandle(ours);
    SetErrnoFromWindows(error);
    if (error == ERROR_BAD_EXE_FORMAT) errno = ENOEXEC;  // a file by the name that is no program
    notFound = error == ERROR_FILE_NOT_FOUND;
    return false;
  }
  const HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job != nullptr && !AssignProcessToJobObject(job, started.hProcess)) {
    CloseHandle(job);
    group_ = -1;
  } else if (job != nullptr) {
    group_ = reinterpret_cast<intptr_t>(job);
  }
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  id_ = reinterpret_cast<intptr_t>(started.hProcess);
  pipe_ = reinterpret_cast<intptr_t>(ours);
  if (pipe == Pipe::Input) {
    auto* write = new InputWrite;
    write->ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    write_ = write;
  }
  return true;
}

// A write is an overlapped request of at most kLongestWrite bytes, waited
// on `waitMs` at a time until the child has taken it all. Put returns 0
// while it waits, the request still under way; the next Put, offered the
// same bytes, waits on for it.
long Child::Put(const Piece* pieces, int count, bool, int waitMs) {
  auto* write = static_cast<InputWrite*>(write_);
  if (pipe_ == -1 || write == nullptr || write->ended == nullptr) {
    errno = EPIPE;
    return -1;
  }
  if (count <= 0) return 0;
  const HANDLE pipe = reinterpret_cast<HANDLE>(pipe_);
  if (!write->underWay) {
    write->data = pieces[0].data;
    write->size = static_cast<DWORD>(std::min(pieces[0].size, kLongestWrite));
    if (write->size == 0) return 0;
    write->request = OVERLAPPED{};
    write->request.hEvent = write->ended;
    ResetEvent(write->ended);
    if (!WriteFile(pipe, write->data, write->size, nullptr, &write->request) && GetLastError() != ERROR_IO_PENDING) {
      SetErrnoFromWindows();
      return -1;
    }
    write->underWay = true;
  } else if (pieces[0].data != write->data || pieces[0].size < write->size) {
    errno = EINVAL;  // not the bytes under way: they must stay as they are until taken
    return -1;
  }
  if (WaitForSingleObject(write->ended, static_cast<DWORD>(std::max(waitMs, 0))) == WAIT_TIMEOUT) return 0;
  DWORD taken = 0;
  const BOOL done = GetOverlappedResult(pipe, &write->request, &taken, FALSE);
  write->underWay = false;
  if (!done) {
    SetErrnoFromWindows();
    return -1;
  }
  return static_cast<long>(taken);
}

std::string Child::ReadAll() {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (pipe_ != -1 && ReadFile(reinterpret_cast<HANDLE>(pipe_), buffer, sizeof buffer, &got, nullptr) && got > 0)
    text.append(buffer, got);
  return text;
}

void Child::CloseInput() {
  auto* write = static_cast<InputWrite*>(write_);
  if (pipe_ != -1 && write != nullptr && write->underWay) {
    // Given up on: the request ends before its memory goes back.
    DWORD taken = 0;
    CancelIoEx(reinterpret_cast<HANDLE>(pipe_), &write->request);
    GetOverlappedResult(reinterpret_cast<HANDLE>(pipe_), &write->request, &taken, TRUE);
    write->underWay = false;
  }
  if (pipe_ != -1) CloseHandle(reinterpret_cast<HANDLE>(pipe_));
  pipe_ = -1;
  if (write != nullptr) {
    if (write->ended != nullptr) CloseHandle(write->ended);
    delete write;
  }
  write_ = nullptr;
}

bool Child::Wait(int waitMs, std::string& how) {
  if (id_ == -1) return true;
  const HANDLE process = reinterpret_cast<HANDLE>(id_);
  const DWORD waited = WaitForSingleObject(process, waitMs < 0 ? INFINITE : static_cast<DWORD>(waitMs));
  if (waited == WAIT_TIMEOUT) return false;
  DWORD code = 0;
  if (waited != WAIT_OBJECT_0 || !GetExitCodeProcess(process, &code)) how = "was lost";
  else how = code == 0 ? "" : "ended with exit status " + std::to_string(code);
  CloseHandle(process);
  id_ = -1;
  return true;
}

void Child::Kill() {
  if (id_ == -1) return;
  if (group_ != -1) TerminateJobObject(reinterpret_cast<HANDLE>(group_), 1);
  else TerminateProcess(reinterpret_cast<HANDLE>(id_), 1);
}

uint64_t Child::ProcessorTime() const {
  // Not known here: Wine, under which this build is checked, reports a
  // sleeping child's processor time as growing with the clock (GetProcessTimes
  // gave 10 ms more at each look at a child in Sleep(INFINITE)), so that a
  // stalled encoder would never count as stalled. Only its input tells.
  return 0;
}

}  // namespace platform::os
