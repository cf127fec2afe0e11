// Faults a user meets: the display going away under the window, two runs
// capturing into one folder, a Ctrl+C while an earlier capture is removed, a
// list that outgrows the disk, a second signal, and the messages that must
// name their cause.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "capture_check.h"
#include "platform/host/record/capture.h"
#include "platform/host/record/wav_writer.h"
#include "platform/host/startup/program.h"
#include "platform/machine/picture.h"
#include "platform/machine/retrace.h"
#include "platform/machine/vga.h"
#include "tests/support/program_runner.h"
#include "tests/support/x_server.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// A folder of the test's own, removed with it.
struct TempFolder {
  explicit TempFolder(const std::string& tag) : path(MakeTempDir(tag)) {}
  ~TempFolder() {
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (const fs::directory_entry& e : fs::directory_iterator(path, ignored))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

// True once `path` exists; false when the run ended first (it is not reaped).
bool AppearsWhileRunning(pid_t pid, const std::function<bool()>& appeared) {
  for (;;) {
    if (appeared()) return true;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The X server goes away while the window shows the player's menu: Xlib's
// own way out (exit, whose clean-up then talks to the dead connection for
// ever) is not taken; the program ends at once, saying why, with status 1.
TEST(LostDisplayTest, TheWindowsProgramEndsAtOnceWithStatusOne) {
  std::optional<XServer> server = XServer::Start("1024x768x24");
  if (!server) GTEST_SKIP() << "no Xvfb to open a window on";
  const std::string& display = server->display();
  TempFolder data("lost-display");
  fs::copy_file(fs::path(TESSARINE_ASSETS) / "sh.pcx", data.path / "sh.pcx");
  RunSetup setup;
  setup.environment = {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11"};
  setup.timeoutSeconds = 120;  // a program that hangs ends with SIGALRM (142)
  const StartedRun run = StartTessarine({"--data", data.path.string()}, setup);
  const std::string probe = "xwininfo -display " + display + " -name tessarine >/dev/null 2>&1";
  const bool shown = AppearsWhileRunning(run.pid, [&] { return std::system(probe.c_str()) == 0; });
  server->Kill();
  const ProgramRun ended = FinishTessarine(run);
  ASSERT_TRUE(shown) << ended.err;
  EXPECT_EQ(ended.status, 1) << ended.err;
  EXPECT_NE(ended.err.find("tessarine: the display went away"), std::string::npos) << ended.err;
}

// A run owns its capture folder for its whole life: a second run into it is
// refused at once, and the first one's capture stays whole.
TEST(CaptureFaults, ASecondRunIntoTheFolderIsRefusedWhileTheFirstLives) {
  TempFolder data("lock");
  fs::copy_file(fs::path(TESSARINE_ASSETS) / "sh.pcx", data.path / "sh.pcx");
  const fs::path capture = data.path / "capture";
  const std::vector<std::string> args = {"--headless", "--data", data.path.string(), "--capture", capture.string()};
  RunSetup setup;
  setup.timeoutSeconds = 300;
  // The first run cannot end before this test lets it: its last screen
  // waits on a full stdout, its capture folder still held (a loaded machine
  // may run its whole show between two looks of this test).
  RunSetup held = setup;
  held.out = Stdout::kHeld;
  const StartedRun first = StartTessarine(args, held);
  const bool begun = AppearsWhileRunning(first.pid, [&] { return fs::exists(capture / "frames.csv"); });
  // Held still, so that the second run most likely meets it at work.
  kill(first.pid, SIGSTOP);
  const ProgramRun second = RunTessarine(args, setup);
  kill(first.pid, SIGCONT);
  const ProgramRun firstEnded = FinishTessarine(first);
  ASSERT_TRUE(begun) << firstEnded.err;
  EXPECT_FALSE(firstEnded.out.empty()) << "the first run's last screen, written once it was let go";

  EXPECT_EQ(second.status, 64) << second.err;
  EXPECT_NE(second.err.find("the capture folder " + capture.string() + " is in use"), std::string::npos) << second.err;
  EXPECT_EQ(firstEnded.status, 0) << firstEnded.err;
  // The whole show, every row and picture the first run's own.
  EXPECT_GT(ExpectConsistentCapture(capture), 4000u);
  EXPECT_NE(ReadWholeFile(capture / "frames.csv").find(",text,,,"), std::string::npos);
}

// Ctrl+C while the run removes an earlier capture (at its first, second and
// a later removal): the removal is finished, and the run ends at the show's
// first wait with the signal's status; no list is left that names a picture
// that has gone.
TEST(CaptureFaults, ACtrlCWhileAnEarlierCaptureIsRemovedLeavesNoListThatClaimsMore) {
  for (const int removal : {1, 2, 40}) {
    SCOPED_TRACE(removal);
    TempFolder data("removal");  // no sh.pcx: the show ends at the tunnel
    const fs::path capture = data.path / "capture";
    const std::vector<std::string> args = {"--headless", "--data", data.path.string(), "--capture", capture.string()};
    ASSERT_EQ(RunTessarine(args).status, 2);
    ASSERT_GT(std::distance(fs::directory_iterator(capture), fs::directory_iterator()), 40);

    RunSetup setup;
    const char* asan = std::getenv("ASAN_OPTIONS");
    setup.environment = {std::string("LD_PRELOAD=") + TESSARINE_UNLINK_SIGNAL_SHIM,
                         "TESSARINE_SIGNAL_AT_UNLINK=" + std::to_string(removal),
                         std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":verify_asan_link_order=0"};
    setup.timeoutSeconds = 120;
    const ProgramRun run = RunTessarine(args, setup);
    EXPECT_EQ(run.status, 130) << run.err;
    // What is left is this run's capture, which ended before its first retrace.
    EXPECT_EQ(ExpectConsistentCapture(capture, Sound::kOfRowsOnly), 0u);
  }
}

// frames.csv outgrows the file size limit while its pictures fit: the list
// ends on its last whole row, the pictures past it are removed, and the
// reason is given.
TEST(CaptureFaults, AListPastTheFileSizeLimitKeepsWholeRowsAndOnlyThePicturesTheyName) {
  TempFolder dir("list-limit");
  const fs::path folder = dir.path / "capture";
  platform::ResetVga();
  platform::MutableVga().mode = platform::kModeGraphics;
  platform::Capture capture;
  std::string error;
  ASSERT_TRUE(capture.Open(folder.string(), error)) << error;
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // Each picture (about 1 kB) fits; the list reaches the limit after some 120 rows.
  const rlimit limit{3000, before.rlim_max};
  std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  constexpr int kTicks = 400;
  for (int tick = 1; tick <= kTicks; ++tick) {
    platform::VideoWindow()[tick] = static_cast<uint8_t>(tick);  // a new picture every retrace
    capture.Tick(tick, platform::TakePicture());
  }
  const bool whole = capture.Finish(error);
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, SIG_DFL);

  EXPECT_FALSE(whole);
  EXPECT_NE(error.find("frames.csv: File too large"), std::string::npos) << error;
  const size_t rows = ExpectConsistentCapture(folder);
  EXPECT_GT(rows, 50u);
  EXPECT_LT(rows, static_cast<size_t>(kTicks));
  EXPECT_NE(error.find("frames.csv holds the first " + std::to_string(rows) + " retraces"), std::string::npos) << error;
}

// The sound file's header does not fit under the limit: no file is left
// that holds bytes without the header that would make them sound.
TEST(CaptureFaults, ASoundFileWithoutItsHeaderIsNotLeft) {
  TempFolder dir("wav-header");
  const fs::path path = dir.path / "audio.wav";
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const rlimit limit{40, before.rlim_max};  // the header is 44 bytes
  std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  platform::os::Folder folder;
  ASSERT_TRUE(folder.Open(dir.path.string()));
  platform::WavWriter wav;
  std::string error;
  const bool opened = wav.Open(folder, "audio.wav", error);
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, SIG_DFL);

  EXPECT_FALSE(opened);
  EXPECT_NE(error.find("audio.wav: File too large"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(path));
}

void ShowSignalledTwice() {
  platform::WaitVerticalRetrace();
  raise(SIGTERM);
  raise(SIGTERM);
  for (;;) platform::WaitVerticalRetrace();
}

// The first signal waits for the show's next wait; a second one ends a
// program that does not get there, as the signal's default does.
TEST(SignalFaults, ASecondSignalEndsTheProgramAtOnce) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    char name[] = "tessarine", headless[] = "--headless";
    char* argv[] = {name, headless, nullptr};
    _exit(platform::RunProgram(2, argv, ShowSignalledTwice));
  }
  int raw = 0;
  ASSERT_EQ(waitpid(child, &raw, 0), child);
  EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGTERM)
      << (WIFEXITED(raw) ? "exited with " + std::to_string(WEXITSTATUS(raw)) : "ended otherwise");
}

// Each message names what is wrong, first and with its cause.
struct MessageCase {
  const char* name;
  // Prepares the case in its folder; returns the arguments.
  std::function<std::vector<std::string>(const fs::path& folder)> prepare;
  std::vector<std::string> environment;
  int status;
  std::vector<std::string> said;
  const char* notSaid;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

const MessageCase kMessageCases[] = {
    // Listed, but neither written nor searched: there is nothing to remove,
    // and the list cannot be made.
    {"ReadOnlyEmptyCaptureFolder",
     [](const fs::path& folder) {
       fs::create_directory(folder / "capture");
       fs::permissions(folder / "capture", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       return std::vector<std::string>{"--headless", "--data", folder.string(), "--capture",
                                       (folder / "capture").string()};
     },
     {},
     64,
     {"cannot write ", "frames.csv: Permission denied"},
     "remove"},
    {"UnreadableDataFolder",
     [](const fs::path& folder) {
       fs::create_directory(folder / "data");
       fs::permissions(folder / "data", fs::perms::none);
       return std::vector<std::string>{"--headless", "--data", (folder / "data").string()};
     },
     {},
     64,
     {"cannot use the data folder", "Permission denied"},
     "Runtime error"},
    // Without a display the program's own line comes first, before anything a library says.
    {"NoDisplay",
     [](const fs::path&) { return std::vector<std::string>{}; },
     {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"},
     1,
     {"tessarine: cannot open a window"},
     "XDG_RUNTIME_DIR"},
};

class MessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessageTest, NamesTheCauseFirst) {
  const MessageCase& c = GetParam();
  TempFolder folder("message");
  // Anyone may enter it: the run is the user nobody's when the tests run as root.
  fs::permissions(folder.path, fs::perms::all);
  RunSetup setup;
  setup.environment = c.environment;
  setup.unprivileged = true;
  setup.timeoutSeconds = 120;  // only a hang's end: each case ends before its show
  const ProgramRun run = RunTessarine(c.prepare(folder.path), setup);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(run.err.rfind("tessarine: ", 0), 0u) << run.err;
  for (const std::string& part : c.said) EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(c.notSaid), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Faults, MessageTest, ::testing::ValuesIn(kMessageCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
