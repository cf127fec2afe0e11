// The operating system, under every layer but the show: the calls that the
// machine and the hosts make, behind one interface. posix.cpp implements it
// for Linux and the like (and the page's emscripten), windows.cpp for Windows.
// Paths are UTF-8 here (Windows takes them wide, past its old limit of 260
// characters too); sizes and positions are 64 bits; files are always binary
// and never inherited by a child process. A call that fails returns false, -1,
// null or an empty value and leaves the reason in errno, as the POSIX calls do.
// It includes nothing of the program.
#pragma once
#include <cstddef>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace platform::os {

// --- files --------------------------------------------------------------

// What separates a path's folders ("/", and "\\" too on Windows).
extern const char* const kPathSeparators;
// A UTF-8 path as the C++ library's path, and back.
std::filesystem::path PathOf(const std::string& utf8);
std::string Utf8(const std::filesystem::path& path);

// A new file for writing (an existing one is emptied); a descriptor or -1.
int CreateNewFile(const std::string& path);
// An existing file for reading, without waiting on a FIFO; a descriptor or -1.
int OpenForReading(const std::string& path);
// A C stream ("rb", "wb", ...): binary, never inherited.
std::FILE* OpenStream(const std::string& path, const char* mode);
// An existing plain file as a C stream for reading ("rb"). Opening it never
// waits, not on a FIFO nor on a device; reading it waits as usual. Null when
// it cannot be opened (errno says why), or with `notFile` when what is at
// `path` is no plain file (a folder, a device, a FIFO, a socket).
std::FILE* OpenFileForReading(const std::string& path, bool& notFile);
// The size of a stream's file, past 4 GiB too.
bool StreamSize(std::FILE* stream, uint64_t& size);
// Moves a stream to `position` bytes from its start, past 2 GiB too.
bool Seek(std::FILE* stream, uint64_t position);
// What a POSIX read/write returns: the bytes moved, or -1.
long Read(int fd, void* buffer, size_t size);
long Write(int fd, const void* data, size_t size);
// Writes until all of `size` is out or a write fails; returns the bytes that
// went out, with errno set when not all did.
inline size_t WriteAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    const long n = Write(fd, bytes + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n == 0) errno = EIO;
      break;
    }
  }
  return done;
}
// All of `size` bytes at `offset`, leaving the file's position as it was or at the end.
bool WriteAt(int fd, const void* data, size_t size, uint64_t offset);
bool Truncate(int fd, uint64_t size);
// Whether the file's data have reached the disk.
bool Sync(int fd);
bool Close(int fd);
bool RemoveFile(const std::string& path);
// Replaces `to` by `from` in one step, even where `to` exists.
bool Replace(const std::string& from, const std::string& to);
// `to` as a second name of `from`, never replacing a file (errno EEXIST).
bool LinkNew(const std::string& from, const std::string& to);

// Why a file or folder to be made cannot have the name `path` on this
// system, or empty when it can: Windows' rule on Windows, where a part named
// as a device (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension, in any
// case) would reach the device and <>:"|?* and control characters are not
// allowed; every name can elsewhere.
std::string NameProblem(const std::string& path);
// Windows' rule itself, in every build.
std::string WindowsNameProblem(const std::string& path);

enum class Kind { Missing, File, Folder, Other };
// What is at `path`; Missing also when it cannot be looked at (errno says).
Kind KindOf(const std::string& path);
// The size of the file at `path`; false when it cannot be looked at.
bool FileSize(const std::string& path, uint64_t& size);
// Whether the program may list and read the folder.
bool CanReadFolder(const std::string& path);
// Makes one folder, private to the user where the system has owners.
bool MakeFolder(const std::string& path);
// Makes the folder and each missing folder above it.
bool MakeFolders(const std::string& path);
// A folder's entries but "." and "..": each name, and whether it is a file.
struct Entry {
  std::string name;
  bool file;
};
bool ListFolder(const std::string& path, std::vector<Entry>& entries);
// Removes the folder with all it holds, as far as it can.
void RemoveTree(const std::string& path);
// A new folder named `prefix` and six characters; its name, or empty.
std::string MakeUniqueFolder(const std::string& prefix);

// A folder held open: whatever is made, looked at, removed or moved in it by
// name stays in this folder however its path changes meanwhile, and a name
// in it that is a link is never followed. What the program writes it makes
// here as a new file, so that a link planted at any moment makes the write
// fail instead of reaching what the link names.
class Folder {
 public:
  Folder() = default;
  ~Folder();
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // The folder at `path`; the link to a folder that the user names is followed.
  bool Open(const std::string& path);
  // Makes the folder `name` in this one (private to the user) and opens it
  // as `made`; EEXIST when anything has the name.
  bool MakeFolder(const std::string& name, Folder& made) const;
  bool IsOpen() const { return handle_ != -1; }
  void Close();
  // The path it was opened by, for messages; and `name` in it.
  const std::string& Path() const { return path_; }
  std::string PathOf(const std::string& name) const;
  // A path of this folder for another program (a child) to use, one that
  // reaches this folder even after its own path has changed (through the
  // process's open folder on Linux; Windows lets no folder held open be
  // renamed).
  std::string StablePath() const;
  // Whether `path` names this folder still.
  bool IsAt(const std::string& path) const;

  // A new file for writing, with `permissions` (less the umask) where the
  // system has them: a descriptor, or -1 with EEXIST when anything has the
  // name, a link too.
  int CreateNew(const std::string& name, unsigned permissions = 0666) const;
  // A new file named `prefix` and six characters, as CreateNew: its
  // descriptor (or -1), its name in `made`.
  int CreateUnique(const std::string& prefix, std::string& made, unsigned permissions = 0600) const;
  // An existing plain file for reading, never through a link (ELOOP) and
  // without waiting on a FIFO.
  int OpenForReading(const std::string& name) const;

  // What has the name, the link itself where it is one.
  struct Look {
    bool exists = false;
    bool link = false;    // a symbolic link (on Windows, any reparse point)
    bool file = false;    // a plain file (never a link)
    bool folder = false;  // a folder (never a link)
    bool others = false;  // owned by another user than the one who runs the program
    bool roots = false;   // owned by root (uid 0)
    unsigned permissions = 0;
    uint64_t id = 0;  // the same number for the same file while it exists
  };
  // False only when it cannot be looked at; a missing name is !exists.
  bool LookAt(const std::string& name, Look& look) const;
  // The text of the link `name`.
  bool ReadLink(const std::string& name, std::string& text) const;
  // The folder's entries but "." and ".."; `file` is true for a plain file
  // only, never for a link.
  bool List(std::vector<Entry>& entries) const;
  // Removes the name itself (a link, never what it names); an empty folder with `folder`.
  bool Remove(const std::string& name, bool folder = false) const;
  // Moves `name` to `to` in the folder `into`: with `replace` whatever has
  // that name goes (a link itself, never what it names), without it the
  // move fails with EEXIST when anything has the name.
  bool Move(const std::string& name, const Folder& into, const std::string& to, bool replace) const;
  // Takes the folder for this process alone until it ends or the folder is
  // closed: false with errno EWOULDBLOCK when another holds it. A file
  // system without locks gives a lock that locks nothing.
  bool Lock();

 private:
  intptr_t handle_ = -1;  // the folder (a descriptor or a handle)
  int lock_ = -1;         // Windows: the lock taken
  std::string path_;
};

// Sets the permissions of the file where the system has them.
bool SetPermissions(int fd, unsigned permissions);
// A new file that did not exist, for writing; -1 with EEXIST when anything
// has the name, never through a link.
int MakeNewFile(const std::string& path);

// Whether the descriptor (stdout 1, stderr 2) is a terminal or a console.
bool IsTerminal(int fd);
// Whether a write that failed with `error` (errno's value) found its reader
// gone: a pipe whose reading end was closed (EPIPE; on Windows also the
// pipe's own "being closed" and "ended", which the C library may report as
// EINVAL).
bool ReaderHasGone(int error);

// --- the process ----------------------------------------------------------

// A write to a reader that has gone, or past the file size limit, fails as a
// write instead of ending the program.
void IgnoreWriteSignals();
// Ctrl+C, a kill and a closed terminal or console call `onStop` with the
// signal's number as on Linux (SIGINT 2, SIGHUP 1, SIGTERM 15), once; a second
// ends the program at once with the status of that signal. A stop that the
// starting shell ignored stays ignored.
void HandleStopSignals(void (*onStop)(int signal));
// While a part of the program that ends at once on its own when asked again
// runs (the video's encoders), it takes the stops: each one, the second and
// later too, calls `onStop` instead. ReleaseStopSignals gives them back, after
// which a stop ends the program at once if one came before.
void TakeStopSignals(void (*onStop)(int signal));
void ReleaseStopSignals();
// The processors this process may run on.
unsigned UsableProcessors();
// The program's own file, absolute; empty where the system does not say.
std::string OwnExecutable();
// Whether the user's places are Windows' (%APPDATA%) rather than the XDG ones.
extern const bool kWindowsPlaces;
// The command line's arguments as UTF-8 (the system's own text on Windows,
// when `argv` is main's).
std::vector<std::string> Arguments(int argc, char** argv);
// An environment variable as UTF-8; empty when unset.
std::string Environment(const char* name);
// Sets the variable unless it is set already.
void SetEnvironmentDefault(const char* name, const char* value);
// The messages' console: on Windows, a program started from a console writes
// to it (a double-clicked one has none). Nothing elsewhere.
void AttachToConsole();
// A line that ends the program before its window opens, shown where the user
// sees it when stderr goes nowhere: on Windows, a program started from
// Explorer or a shortcut (no console, no valid stderr) shows it in a message
// box; where stderr goes somewhere (a console, a file, a pipe), and on every
// other system, nothing is shown. With TESSARINE_MESSAGE_BOX_FILE set (the
// checks under Wine, which must not wait on a box) the line is appended to
// the file it names instead.
void ShowWhereNoConsole(const std::string& line);

// Windows alone: runs `program`, the window program beside this one (the
// command prompt's twin, tessarine.com), with this process's own command
// line, standard handles and console, and waits for its end; Ctrl+C at the
// console reaches it there. True with its exit status, or false with the
// reason it could not be started.
bool RunBesideAndWait(const std::string& program, int& status, std::string& error);

// --- a child process --------------------------------------------------------

// One piece of memory for a gathered write.
struct Piece {
  const void* data;
  size_t size;
};

// A program run with a pipe on its standard input or output, in a process
// group of its own so that the terminal's Ctrl+C reaches only this program.
class Child {
 public:
  Child() = default;
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  enum class Pipe { Input, Output };
  // Starts `program` (looked for on PATH; on Windows first beside the .exe)
  // with `args`, the pipe on the standard stream `pipe` names and the null
  // device on the other; with the pipe on its output, its error stream goes
  // into the pipe too (what it answers is all read here), else to ours.
  // False with `notFound` or errno's reason.
  bool Start(const std::string& program, const std::vector<std::string>& args, Pipe pipe, bool& notFound);
  bool Started() const { return id_ != -1; }
  // What the user does about a program that was not found.
  static std::string HowToGet(const std::string& program);

  // Into the input pipe: the bytes taken (perhaps fewer than offered), 0 when
  // the pipe has taken none for `waitMs` milliseconds, -1 when the reader has
  // gone (errno EPIPE) or the pipe failed. `lend` gives the pipe the pages
  // instead of a copy where the system can (they stay untouched until read).
  // A write that waits is never cancelled while the child reads: where the
  // system writes by requests that end later (Windows), the one under way
  // stays so when Put returns 0, holding the offered memory, and the next Put
  // must offer the same bytes from the same address to wait on for it; only
  // CloseInput ends it unfinished. What reaches the child is so exactly what
  // Put counted, in order.
  long Put(const Piece* pieces, int count, bool lend, int waitMs);
  // Everything the output pipe gives until the child closes it.
  std::string ReadAll();
  // No more input: the child sees the end of its input (a write under way
  // is cancelled first, and its memory free once this returns).
  void CloseInput();

  // Waits for the end (or, with `waitMs` >= 0, that long at most): true once
  // ended, with `how` empty for status 0 or saying how it ended otherwise
  // ("ended with exit status 1", "was killed by signal 9 (Killed)", "was lost").
  bool Wait(int waitMs, std::string& how);
  // Ends the child and all it started, at once.
  void Kill();
  // The processor time the child has used so far, all its threads, in
  // nanoseconds; 0 when the system does not say.
  uint64_t ProcessorTime() const;

 private:
  intptr_t id_ = -1;                        // the process (pid or handle)
  intptr_t group_ = -1;                     // what ends it with all it started
  intptr_t pipe_ = -1;                      // our end of the pipe (a descriptor or a handle)
  [[maybe_unused]] void* write_ = nullptr;  // Windows: the write to the input pipe (under way or not)
};

}  // namespace platform::os
