// What the program writes when a write fails, a signal comes or the capture
// folder is not empty: the status says so, and what is left is consistent
// (see capture_check.h): frames.csv names exactly the pictures in the folder,
// and a capture cut short has the sound of exactly its rows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <thread>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/startup/program.h"
#include "platform/machine/console.h"
#include "platform/machine/retrace.h"
#include "capture_check.h"
#include "tests/support/program_runner.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ExpectConsistentCapture;
using testing_support::FinishTessarine;
using testing_support::ProgramRun;
using testing_support::ReadWholeFile;
using testing_support::RunSetup;
using testing_support::RunTessarine;
using testing_support::Sound;
using testing_support::StartedRun;
using testing_support::StartTessarine;
using testing_support::Stdout;

constexpr int kOutputLost = 74;

// A data folder: the shipped picture, or a short one (error 100), or none (error 2).
enum class Picture { kWhole, kShort, kMissing };

struct DataFolder {
  explicit DataFolder(Picture picture) : path(testing_support::MakeTempDir("outputs")) {
    if (picture == Picture::kWhole) fs::copy_file(fs::path(TESSARINE_ASSETS) / "sh.pcx", path / "sh.pcx");
    if (picture == Picture::kShort) {
      const int fd = open((path / "sh.pcx").c_str(), O_WRONLY | O_CREAT, 0644);
      const std::string header(128 + 40, '\0');
      EXPECT_EQ(write(fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
      close(fd);
    }
  }
  ~DataFolder() { fs::remove_all(path); }
  fs::path path;
};

struct OutputCase {
  const char* name;
  Picture picture;
  bool capture;
  long long fileSizeLimit;
  Stdout out;
  int status;
  const char* reported;  // found in stderr
  std::vector<std::string> args = {};
  Sound sound = Sound::kAny;
  size_t leastRows = 1;
  const char* absent = nullptr;  // a file of the capture that must not be left
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

const OutputCase kOutputCases[] = {
    // The sound (12 MB) outgrows the limit; every picture and the list would
    // fit, and end with the last retrace whose sound is whole.
    {"SoundPastTheFileSizeLimit",
     Picture::kWhole,
     true,
     1 << 20,
     Stdout::kKept,
     kOutputLost,
     "audio.wav: File too large",
     {},
     Sound::kOfRowsOnly},
    // The first plasma picture (about 10 kB) is larger than the limit: the
    // list ends before it, and the sound with it.
    {"PicturePastTheFileSizeLimit",
     Picture::kWhole,
     true,
     8000,
     Stdout::kKept,
     kOutputLost,
     ".png: File too large",
     {"--from", "plasma"},
     Sound::kOfRowsOnly,
     0},
    {"LastScreenOnAFullDisk", Picture::kWhole, false, 0, Stdout::kFull, kOutputLost, "stdout"},
    {"HelpOnAFullDisk", Picture::kWhole, false, 0, Stdout::kFull, kOutputLost, "stdout", {"--help"}},
    {"LastScreenWithoutReader", Picture::kWhole, false, 0, Stdout::kReaderGone, kOutputLost, "stdout"},
    // The show's own failure is the status; the lost screen is only reported.
    {"RuntimeErrorOnAFullDisk", Picture::kMissing, false, 0, Stdout::kFull, 2, "stdout"},
    {"RuntimeErrorWithoutReader", Picture::kShort, false, 0, Stdout::kReaderGone, 100, "stdout"},
};

class OutputFailureTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputFailureTest, StatusSaysSoAndTheFilesStayConsistent) {
  const OutputCase& c = GetParam();
  DataFolder data(c.picture);
  std::vector<std::string> args = {"--headless", "--data", data.path.string()};
  const fs::path capture = data.path / "capture";
  if (c.capture) args.insert(args.end(), {"--capture", capture.string()});
  args.insert(args.end(), c.args.begin(), c.args.end());
  RunSetup setup;
  setup.fileSizeLimit = c.fileSizeLimit;
  setup.out = c.out;
  setup.timeoutSeconds = 300;
  const ProgramRun run = RunTessarine(args, setup);

  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_NE(run.err.find(c.reported), std::string::npos) << run.err;
  if (c.status != kOutputLost && c.status != 64) {
    EXPECT_NE(run.err.find("Runtime error"), std::string::npos) << run.err;
  }
  if (c.capture) {
    EXPECT_GE(ExpectConsistentCapture(capture, c.sound), c.leastRows);
  }
  if (c.absent != nullptr) {
    EXPECT_FALSE(fs::exists(capture / c.absent)) << c.absent;
  }
  if (c.fileSizeLimit > 0) {
    for (const fs::directory_entry& e : fs::directory_iterator(capture))
      EXPECT_LE(e.file_size(), static_cast<uintmax_t>(c.fileSizeLimit)) << e.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, OutputFailureTest, ::testing::ValuesIn(kOutputCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What only prints (--help, --version, --list-devices, --save-config's
// line): a reader that left before the end (`tessarine --help | head -1`) is
// no error, as with the usual command-line tools: status 0 and nothing on
// stderr. Any other failure of stdout (a full disk) is said, with status 74;
// --save-config has written its file either way.
TEST(PrintOnly, AReaderThatLeftEndsQuietlyAndAFullDiskIsALostOutput) {
  for (const std::string option : {"--help", "-h", "--version", "--list-devices", "--save-config"}) {
    for (const Stdout out : {Stdout::kReaderGone, Stdout::kFull}) {
      const bool full = out == Stdout::kFull;
      SCOPED_TRACE(option + (full ? " into /dev/full" : " into a pipe whose reader has gone"));
      const fs::path config = testing_support::MakeTempDir("print-only");
      RunSetup setup;
      setup.environment = {"XDG_CONFIG_HOME=" + config.string()};
      setup.out = out;
      setup.timeoutSeconds = 120;
      const ProgramRun run = RunTessarine({option, "--scale", "integer"}, setup);
      if (full) {
        EXPECT_EQ(run.status, kOutputLost) << run.err;
        EXPECT_EQ(run.err, "tessarine: cannot write to stdout: No space left on device\n");
      } else {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
      }
      if (option == "--save-config") {
        EXPECT_NE(ReadWholeFile(config / "tessarine" / "tessarine.conf").find("\nscale = integer\n"),
                  std::string::npos);
      }
      fs::remove_all(config);
    }
  }
}

// A show that writes a line and lets retraces pass; at the 50th it is sent
// the signal, as from another process.
int signalToRaise = 0;
void ShowThatIsSignalled() {
  platform::ConsoleWriteLine("signalled show");
  for (int retrace = 1; retrace <= 1000; ++retrace) {
    platform::WaitVerticalRetrace();
    if (retrace == 50) raise(signalToRaise);
  }
}

// Ctrl+C, kill and a closed terminal: the show ends at its next wait with
// 128 + the signal, and the capture is finished whole; one that the program
// was started with ignored (nohup, a shell's background job) stays ignored.
// The program runs in this process, so that the signal comes at a known retrace.
TEST(SignalTest, EndsWithTheSignalsStatusAndAWholeCapture) {
  const struct {
    int signal;
    bool ignoredAtStart;
    int status;
    size_t rows;
  } cases[] = {{SIGINT, false, 130, 50},
               {SIGTERM, false, 143, 50},
               {SIGHUP, false, 129, 50},
               {SIGHUP, true, 0, 1000},
               {SIGINT, true, 0, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.signal << (c.ignoredAtStart ? " ignored" : ""));
    const fs::path dir = testing_support::MakeTempDir("signal");
    const std::string capture = (dir / "capture").string();
    std::vector<std::string> words = {"tessarine", "--headless", "--capture", capture};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    signalToRaise = c.signal;
    // The last screen goes to stdout; not into the test's output.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    // As a terminal would start it, whatever this suite inherited; then ignored where the case says.
    for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
    if (c.ignoredAtStart) std::signal(c.signal, SIG_IGN);
    const int status = platform::RunProgram(static_cast<int>(words.size()), argv.data(), ShowThatIsSignalled);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(null);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) std::signal(s, SIG_DFL);

    EXPECT_EQ(status, c.status);
    EXPECT_EQ(ExpectConsistentCapture(capture), c.rows);
    EXPECT_GT(fs::file_size(fs::path(capture) / "audio.wav"), 44u);
    fs::remove_all(dir);
  }
}

// The capture folder: empty, or an earlier capture that is replaced whole;
// anything else is refused before the show starts.
struct FolderCase {
  const char* name;
  std::function<void(const fs::path& capture)> prepare;
  int status;
  const char* kept;  // a file that must still be there, or nothing
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

void WriteText(const fs::path& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
}

// A whole show's capture, which the short run must replace without a picture left.
void EarlierWholeCapture(const fs::path& capture) {
  DataFolder data(Picture::kWhole);
  const ProgramRun run = RunTessarine({"--headless", "--data", data.path.string(), "--capture", capture.string()});
  EXPECT_EQ(run.status, 0) << run.err;
}

const FolderCase kFolderCases[] = {
    {"Missing", [](const fs::path&) {}, 2, nullptr},
    {"Empty", [](const fs::path& c) { fs::create_directory(c); }, 2, nullptr},
    {"EarlierCapture", EarlierWholeCapture, 2, nullptr},
    {"OtherFile",
     [](const fs::path& c) {
       fs::create_directory(c);
       WriteText(c / "notes.txt", "mine");
     },
     64, "notes.txt"},
    {"PicturesWithoutList",
     [](const fs::path& c) {
       fs::create_directory(c);
       WriteText(c / "000001.png", "mine");
     },
     64, "000001.png"},
    {"ListOfSomethingElse",
     [](const fs::path& c) {
       fs::create_directory(c);
       WriteText(c / "frames.csv", "a,b\n");
     },
     64, "frames.csv"},
    {"EarlierCaptureAndAFolder",
     [](const fs::path& c) {
       EarlierWholeCapture(c);
       fs::create_directory(c / "more");
     },
     64, "000001.png"},
    {"AFileInItsPlace", [](const fs::path& c) { WriteText(c, "mine"); }, 64, ""},
    // A picture of the user's beside an earlier capture: named as no
    // capture's picture, however like one it ends.
    {"EarlierCaptureAndAUsersPicture",
     [](const fs::path& c) {
       EarlierWholeCapture(c);
       WriteText(c / "holiday.png", "mine");
     },
     64, "holiday.png"},
    // A link under a capture's name is no file the program made: neither
    // removed nor written through.
    {"EarlierCaptureWithALink",
     [](const fs::path& c) {
       EarlierWholeCapture(c);
       WriteText(c.parent_path() / "mine.wav", "mine");
       fs::remove(c / "audio.wav");
       fs::create_symlink(c.parent_path() / "mine.wav", c / "audio.wav");
     },
     64, "audio.wav"},
};

class CaptureFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(CaptureFolderTest, HoldsOneCaptureOrIsRefused) {
  const FolderCase& c = GetParam();
  DataFolder data(Picture::kMissing);  // a short show: it ends at the tunnel
  const fs::path capture = data.path / "capture";
  c.prepare(capture);
  const ProgramRun run = RunTessarine({"--headless", "--data", data.path.string(), "--capture", capture.string()});
  EXPECT_EQ(run.status, c.status) << run.err;
  if (c.kept != nullptr) {
    EXPECT_NE(run.err.find(capture.string()), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(*c.kept != '\0' ? capture / c.kept : capture)) << c.kept;
    if (fs::exists(data.path / "mine.wav")) {
      EXPECT_EQ(ReadWholeFile(data.path / "mine.wav"), "mine");
    }
    return;
  }
  // Every file in the folder is this run's: named by its list, or the sound.
  ExpectConsistentCapture(capture);
  const std::string csv = ReadWholeFile(capture / "frames.csv");
  for (const fs::directory_entry& e : fs::directory_iterator(capture)) {
    const std::string name = e.path().filename().string();
    if (name == "frames.csv" || name == "audio.wav") continue;
    EXPECT_NE(csv.find("," + name.substr(0, name.size() - 4) + ".png\n"), std::string::npos) << name << " is stale";
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, CaptureFolderTest, ::testing::ValuesIn(kFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An earlier capture with a file of another user's in it (as root, who can
// make one): that file is not removed, and the run is refused.
TEST(CaptureLinks, AnotherUsersFileOfAnEarlierCaptureIsNotRemoved) {
  if (geteuid() != 0) GTEST_SKIP() << "only root makes another user's files";
  DataFolder data(Picture::kMissing);
  const fs::path capture = data.path / "capture";
  EarlierWholeCapture(capture);
  ASSERT_EQ(chown((capture / "audio.wav").c_str(), 54321, 54321), 0);
  const ProgramRun run = RunTessarine({"--headless", "--data", data.path.string(), "--capture", capture.string()});
  EXPECT_EQ(run.status, 64) << run.err;
  EXPECT_NE(run.err.find("holds \"audio.wav\", another user's file, which is not removed"), std::string::npos)
      << run.err;
  EXPECT_TRUE(fs::exists(capture / "audio.wav"));
  EXPECT_TRUE(fs::exists(capture / "frames.csv"));
}

// Links planted in the capture folder as soon as frames.csv appears, under
// the names of pictures still to come, each naming a file of the user's
// (as root, in a folder another user owns, the links theirs): the run
// ends with 74 and a line naming a picture's file, and the file the links
// name is never written.
TEST(CaptureLinks, LinksPlantedDuringTheRunAreNeverWrittenThrough) {
  DataFolder data(Picture::kWhole);
  const fs::path capture = data.path / "capture";
  const fs::path target = data.path / "mine.conf";
  WriteText(target, "mine\n");
  fs::create_directory(capture);
  constexpr uid_t kOther = 54321;
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(capture.c_str(), kOther, kOther), 0);
  }
  RunSetup setup;
  setup.timeoutSeconds = 600;
  const StartedRun started =
      StartTessarine({"--headless", "--data", data.path.string(), "--capture", capture.string()}, setup);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!fs::exists(capture / "frames.csv") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int tick = 1000; tick < 6000; ++tick) {
    char name[32];
    std::snprintf(name, sizeof name, "%06d.png", tick);
    if (symlink(target.c_str(), (capture / name).c_str()) == 0 && root) {
      EXPECT_EQ(lchown((capture / name).c_str(), kOther, kOther), 0);
    }
  }
  const ProgramRun run = FinishTessarine(started);
  EXPECT_EQ(run.status, 74) << run.err;
  EXPECT_NE(run.err.find(".png: File exists"), std::string::npos) << run.err;
  const std::string after = ReadWholeFile(target);
  EXPECT_TRUE(after == "mine\n") << "written through a link: " << after.size() << " bytes";
}

}  // namespace
