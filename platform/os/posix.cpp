#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/os/system.h"

extern char** environ;

namespace platform::os {

const char* const kPathSeparators = "/";
const bool kWindowsPlaces = false;

std::filesystem::path PathOf(const std::string& utf8) { return utf8; }

std::string Utf8(const std::filesystem::path& path) { return path.string(); }

int CreateNewFile(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

int OpenForReading(const std::string& path) { return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

std::FILE* OpenStream(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), (std::string(mode) + "e").c_str());
}

std::FILE* OpenFileForReading(const std::string& path, bool& notFile) {
  notFile = false;
  // Non-blocking, so that opening a FIFO or a device never waits; only a
  // plain file is kept, and its reads block again as usual.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0) {
    // A socket refuses the open itself.
    const int error = errno;
    notFile = stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
    errno = error;
    return nullptr;
  }
  std::FILE* stream = nullptr;
  if (fstat(fd, &info) == 0) {
    notFile = !S_ISREG(info.st_mode);
    if (!notFile && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) stream = fdopen(fd, "rb");
  }
  if (stream == nullptr) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return stream;
}

// 64-bit sizes and positions, as this interface promises.
static_assert(sizeof(off_t) == 8);

bool StreamSize(std::FILE* stream, uint64_t& size) {
  struct stat info {};
  if (fstat(fileno(stream), &info) != 0) return false;
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool Seek(std::FILE* stream, uint64_t position) { return fseeko(stream, static_cast<off_t>(position), SEEK_SET) == 0; }

long Read(int fd, void* buffer, size_t size) { return read(fd, buffer, size); }

long Write(int fd, const void* data, size_t size) { return write(fd, data, size); }

bool WriteAt(int fd, const void* data, size_t size, uint64_t offset) {
  return pwrite(fd, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

bool Truncate(int fd, uint64_t size) { return ftruncate(fd, static_cast<off_t>(size)) == 0; }

bool Sync(int fd) { return fsync(fd) == 0; }

bool Close(int fd) { return close(fd) == 0; }

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool Replace(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }

bool LinkNew(const std::string& from, const std::string& to) { return link(from.c_str(), to.c_str()) == 0; }

Kind KindOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return Kind::Missing;
  if (S_ISREG(info.st_mode)) return Kind::File;
  return S_ISDIR(info.st_mode) ? Kind::Folder : Kind::Other;
}

bool FileSize(const std::string& path, uint64_t& size) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool CanReadFolder(const std::string& path) { return access(path.c_str(), R_OK | X_OK) == 0; }

bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0700) == 0; }

bool MakeFolders(const std::string& path) {
  std::error_code failed;
  std::filesystem::create_directories(path, failed);
  if (failed) errno = failed.value();
  return !failed;
}

bool ListFolder(const std::string& path, std::vector<Entry>& entries) {
  std::error_code failed;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(path, failed)) {
    std::error_code unknown;
    entries.push_back({entry.path().filename().string(), entry.is_regular_file(unknown)});
  }
  if (failed) errno = failed.value();
  return !failed;
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

// Every name but an empty one is a file's here.
std::string NameProblem(const std::string&) { return {}; }

std::string MakeUniqueFolder(const std::string& prefix) {
  std::string name = prefix + "XXXXXX";
  return mkdtemp(name.data()) == nullptr ? std::string() : name;
}

// --- a folder held open ---------------------------------------------------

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
  if (handle_ >= 0) close(static_cast<int>(handle_));
  handle_ = -1;
}

bool Folder::Open(const std::string& path) {
  Close();
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  handle_ = fd;
  path_ = path;
  return true;
}

bool Folder::MakeFolder(const std::string& name, Folder& made) const {
  const int fd = static_cast<int>(handle_);
  if (mkdirat(fd, name.c_str(), 0700) != 0) return false;
  const int opened = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (opened < 0) return false;
  made.Close();
  made.handle_ = opened;
  made.path_ = PathOf(name);
  return true;
}

std::string Folder::PathOf(const std::string& name) const {
  return !path_.empty() && path_.back() == '/' ? path_ + name : path_ + "/" + name;
}

std::string Folder::StablePath() const {
#ifdef __linux__
  // The process's own descriptor of the folder, by its number: the child
  // reaches it there, wherever the folder has gone.
  const std::string held = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(handle_);
  struct stat through {
  }, own{};
  if (stat(held.c_str(), &through) == 0 && fstat(static_cast<int>(handle_), &own) == 0 &&
      through.st_dev == own.st_dev && through.st_ino == own.st_ino)
    return held;
#endif
  return path_;
}

bool Folder::IsAt(const std::string& path) const {
  struct stat there {
  }, own{};
  return stat(path.c_str(), &there) == 0 && fstat(static_cast<int>(handle_), &own) == 0 && there.st_dev == own.st_dev &&
         there.st_ino == own.st_ino;
}

int Folder::CreateNew(const std::string& name, unsigned permissions) const {
  return openat(static_cast<int>(handle_), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                static_cast<mode_t>(permissions));
}

int Folder::CreateUnique(const std::string& prefix, std::string& made, unsigned permissions) const {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int tries = 0; tries < 100; ++tries) {
    uint64_t random = 0;
    if (getentropy(&random, sizeof random) != 0) random = static_cast<uint64_t>(clock()) ^ (uint64_t(getpid()) << 32);
    made = prefix;
    for (int i = 0; i < 6; ++i, random /= sizeof kLetters - 1) made.push_back(kLetters[random % (sizeof kLetters - 1)]);
    const int fd = CreateNew(made, permissions);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

int Folder::OpenForReading(const std::string& name) const {
  const int fd = openat(static_cast<int>(handle_), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

bool Folder::LookAt(const std::string& name, Look& look) const {
  look = {};
  struct stat info {};
  if (fstatat(static_cast<int>(handle_), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  look.exists = true;
  look.link = S_ISLNK(info.st_mode);
  look.file = S_ISREG(info.st_mode);
  look.folder = S_ISDIR(info.st_mode);
  look.others = info.st_uid != geteuid();
  look.roots = info.st_uid == 0;
  look.permissions = info.st_mode & 07777;
  look.id = static_cast<uint64_t>(info.st_ino) ^ (static_cast<uint64_t>(info.st_dev) << 40);
  return true;
}

bool Folder::ReadLink(const std::string& name, std::string& text) const {
  std::string buffer(PATH_MAX, '\0');
  const ssize_t got = readlinkat(static_cast<int>(handle_), name.c_str(), buffer.data(), buffer.size());
  if (got < 0) return false;
  text.assign(buffer.data(), static_cast<size_t>(got));
  return true;
}

bool Folder::List(std::vector<Entry>& entries) const {
  // A copy of the descriptor, which lists without the folder's search permission.
  const int fd = fcntl(static_cast<int>(handle_), F_DUPFD_CLOEXEC, 0);
  DIR* listing = fd < 0 ? nullptr : fdopendir(fd);
  if (listing == nullptr) {
    if (fd >= 0) close(fd);
    return false;
  }
  rewinddir(listing);
  errno = 0;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    Look look;
    entries.push_back({name, LookAt(name, look) && look.file});
    errno = 0;
  }
  const int error = errno;
  closedir(listing);
  errno = error;
  return error == 0;
}

bool Folder::Remove(const std::string& name, bool folder) const {
  return unlinkat(static_cast<int>(handle_), name.c_str(), folder ? AT_REMOVEDIR : 0) == 0;
}

bool Folder::Move(const std::string& name, const Folder& into, const std::string& to, bool replace) const {
  const int from = static_cast<int>(handle_), there = static_cast<int>(into.handle_);
  if (replace) return renameat(from, name.c_str(), there, to.c_str()) == 0;
  // A second name that never replaces one, then the first one gone.
  if (linkat(from, name.c_str(), there, to.c_str(), 0) != 0) return false;
  unlinkat(from, name.c_str(), 0);
  return true;
}

bool Folder::Lock() {
  if (flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB) == 0) return true;
  // A file system without locks: unguarded.
  return errno != EWOULDBLOCK;
}

bool SetPermissions(int fd, unsigned permissions) { return fchmod(fd, static_cast<mode_t>(permissions)) == 0; }

int MakeNewFile(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool IsTerminal(int fd) { return isatty(fd) == 1; }

bool ReaderHasGone(int error) { return error == EPIPE; }

namespace {

// Ctrl+C, kill and a closed terminal: the signals that end the show softly.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Which of them this program handles (an inherited "ignore" stays).
volatile sig_atomic_t handled[std::size(kStopSignals)] = {};
void (*stopCall)(int) = nullptr;
// While set, every stop goes to it (TakeStopSignals).
void (*volatile takenCall)(int) = nullptr;
volatile sig_atomic_t stopsSeen = 0;

void DefaultActions() {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    if (handled[i]) sigaction(kStopSignals[i], &fallback, nullptr);
  }
}

void InstallHandler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    if (handled[i]) sigaction(kStopSignals[i], &action, nullptr);
  }
}

// The first asks for the stop; from then on each has its default action
// again, so that a second one ends a program that never gets there. While
// a part of the program has taken them, each goes to it.
void OnSignal(int signal) {
  stopsSeen = stopsSeen + 1;
  void (*const taken)(int) = takenCall;
  if (taken != nullptr) {
    taken(signal);
    return;
  }
  DefaultActions();
  if (stopsSeen > 1) {
    raise(signal);  // a stop came before, taken: this one ends the program as it returns
    return;
  }
  stopCall(signal);
}

}  // namespace

void IgnoreWriteSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

// nohup and a shell's background jobs start the program with some of them
// ignored; those are left ignored.
void HandleStopSignals(void (*onStop)(int signal)) {
  stopCall = onStop;
  takenCall = nullptr;
  stopsSeen = 0;
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    struct sigaction inherited {};
    handled[i] = sigaction(kStopSignals[i], nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN;
  }
  InstallHandler(OnSignal);
}

void TakeStopSignals(void (*onStop)(int signal)) {
  takenCall = onStop;
  InstallHandler(OnSignal);
}

void ReleaseStopSignals() {
  takenCall = nullptr;
  if (stopsSeen > 0) DefaultActions();
}

unsigned UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

std::string OwnExecutable() {
#ifdef __linux__
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && self.is_absolute()) return self.string();
#endif
  return {};
}

std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

void SetEnvironmentDefault(const char* name, const char* value) { setenv(name, value, 0); }

void AttachToConsole() {}

// stderr is where a message is seen here: a terminal's, or wherever the
// starting program sent it.
void ShowWhereNoConsole(const std::string&) {}

// Only Windows has a program of two subsystems.
bool RunBesideAndWait(const std::string& program, int&, std::string& error) {
  error = "cannot run " + program + ": only Windows has a prompt's twin";
  return false;
}

// --- a child process --------------------------------------------------------

namespace {

struct SpawnSetup {
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

// While it lives, a write to a pipe whose reader has gone fails with EPIPE
// and raises no SIGPIPE, whatever the rest of the program does with it.
class NoBrokenPipeSignal {
 public:
  NoBrokenPipeSignal() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigpending(&pending_);
    pthread_sigmask(SIG_BLOCK, &pipe, &saved_);
  }
  ~NoBrokenPipeSignal() {
    if (broken && !sigismember(&pending_, SIGPIPE)) {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      const timespec now{0, 0};
      while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  bool broken = false;

 private:
  sigset_t pending_;
  sigset_t saved_;
};

}  // namespace

std::string Child::HowToGet(const std::string& program) { return "install the " + program + " package"; }

Child::~Child() {
  if (pipe_ >= 0) close(static_cast<int>(pipe_));
}

bool Child::Start(const std::string& program, const std::vector<std::string>& args, Pipe pipe, bool& notFound) {
  notFound = false;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  const int ours = pipe == Pipe::Input ? fds[1] : fds[0];
  const int theirs = pipe == Pipe::Input ? fds[0] : fds[1];
  // Large, so that a picture goes over in few steps; a smaller one (where
  // the system refuses) only costs more.
  if (pipe == Pipe::Input) fcntl(ours, F_SETPIPE_SZ, 1 << 20);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  SpawnSetup setup;
  // The child's copy of the pipe's end is closed on exec, after the dup2.
  if (pipe == Pipe::Input) {
    posix_spawn_file_actions_adddup2(&setup.actions, theirs, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, theirs, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, theirs, STDERR_FILENO);  // the whole answer comes here
  }
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) sigaddset(&defaults, s);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setpgroup(&setup.attributes, 0);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int result = posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  close(theirs);
  if (result != 0) {
    close(ours);
    notFound = result == ENOENT;
    errno = result;
    return false;
  }
  id_ = pid;
  group_ = pid;
  pipe_ = ours;
  // Writes wait in poll(), so that a give-up is seen while the child reads nothing.
  if (pipe == Pipe::Input)
    fcntl(static_cast<int>(pipe_), F_SETFL, fcntl(static_cast<int>(pipe_), F_GETFL) | O_NONBLOCK);
  return true;
}

long Child::Put(const Piece* pieces, int count, bool lend, int waitMs) {
  if (pipe_ < 0) {
    errno = EPIPE;
    return -1;
  }
  NoBrokenPipeSignal guard;
  std::vector<iovec> vector;
  for (int i = 0; i < count; ++i) vector.push_back({const_cast<void*>(pieces[i].data), pieces[i].size});
  while (true) {
    const ssize_t written = lend ? vmsplice(static_cast<int>(pipe_), vector.data(), vector.size(), SPLICE_F_NONBLOCK)
                                 : writev(static_cast<int>(pipe_), vector.data(), static_cast<int>(vector.size()));
    if (written >= 0) return written;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      pollfd ready{static_cast<int>(pipe_), POLLOUT, 0};
      poll(&ready, 1, waitMs);
      return 0;
    }
    const int error = errno;
    guard.broken = error == EPIPE;
    errno = error;
    return -1;
  }
}

std::string Child::ReadAll() {
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  while (pipe_ >= 0 &&
         ((got = read(static_cast<int>(pipe_), buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)))
    if (got > 0) text.append(buffer, static_cast<size_t>(got));
  return text;
}

void Child::CloseInput() {
  if (pipe_ >= 0) close(static_cast<int>(pipe_));
  pipe_ = -1;
}

bool Child::Wait(int waitMs, std::string& how) {
  if (id_ == -1) return true;
  const pid_t pid = static_cast<pid_t>(id_);
  int status = 0;
  for (int waited = 0;; waited += 25) {
    const pid_t got = waitpid(pid, &status, waitMs >= 0 ? WNOHANG : 0);
    if (got == pid) break;
    if (got < 0 && errno != EINTR) {
      id_ = -1;
      how = "was lost";
      return true;
    }
    if (got == 0) {
      if (waited >= waitMs) return false;
      usleep(25 * 1000);
    }
  }
  id_ = -1;
  if (WIFEXITED(status)) {
    how = WEXITSTATUS(status) == 0 ? "" : "ended with exit status " + std::to_string(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    how = "was killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
  } else {
    how = "failed";
  }
  return true;
}

void Child::Kill() {
  if (group_ > 0 && id_ != -1) kill(-static_cast<pid_t>(group_), SIGKILL);
}

uint64_t Child::ProcessorTime() const {
  clockid_t clock{};
  timespec used{};
  if (id_ == -1 || clock_getcpuclockid(static_cast<pid_t>(id_), &clock) != 0 || clock_gettime(clock, &used) != 0)
    return 0;
  return static_cast<uint64_t>(used.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(used.tv_nsec);
}

}  // namespace platform::os
