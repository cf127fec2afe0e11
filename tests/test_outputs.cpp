// What the program writes when a write fails, a signal comes or the capture
// folder is not empty: the status says so, and what is left is consistent:
// frames.csv ends on a whole row and names only complete pictures, and
// audio.wav's header gives exactly the data that follow it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/startup/program.h"
#include "platform/machine/console.h"
#include "platform/machine/retrace.h"
#include "program_runner.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramRun;
using testing_support::ReadWholeFile;
using testing_support::RunSetup;
using testing_support::RunTessarine;
using testing_support::Stdout;

constexpr int kOutputLost = 74;

uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

// A PNG that ends with its IEND chunk, as a whole file does.
bool IsWholePng(const fs::path& path) {
  const std::string png = ReadWholeFile(path);
  static const std::string kEnd("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
  return png.size() > 8 + 12 && png.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0 &&
         png.compare(png.size() - 12, 12, kEnd) == 0;
}

// Checks what a capture folder holds; returns the number of rows.
size_t ExpectConsistentCapture(const fs::path& dir) {
  const std::string csv = ReadWholeFile(dir / "frames.csv");
  EXPECT_EQ(csv.rfind("tick,mode,effect,effect_frame,file\n", 0), 0u) << "no header";
  EXPECT_TRUE(!csv.empty() && csv.back() == '\n') << "frames.csv ends inside a row";
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  std::set<std::string> named;
  size_t rows = 0;
  while (std::getline(in, line)) {
    ++rows;
    const size_t file = line.rfind(',');
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 4) << line;
    EXPECT_EQ(line.substr(0, line.find(',')), std::to_string(rows)) << line;
    if (file == std::string::npos) continue;
    const std::string name = line.substr(file + 1);
    if (!named.insert(name).second) continue;
    EXPECT_TRUE(IsWholePng(dir / name)) << name << " is not a whole picture";
    if (line.find(",text,") != std::string::npos) {
      EXPECT_TRUE(fs::exists(dir / (name.substr(0, name.size() - 4) + ".txt"))) << name;
    }
  }
  if (fs::exists(dir / "audio.wav")) {
    const std::string wav = ReadWholeFile(dir / "audio.wav");
    EXPECT_GE(wav.size(), 44u);
    if (wav.size() >= 44) {
      EXPECT_EQ(wav.substr(0, 4), "RIFF");
      EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
      EXPECT_EQ(wav.substr(36, 4), "data");
      EXPECT_EQ(Le32(wav, 40), wav.size() - 44);
      EXPECT_EQ((wav.size() - 44) % 4, 0u) << "a stereo frame cut in two";
    }
  }
  return rows;
}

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
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

const OutputCase kOutputCases[] = {
    // The sound (12 MB) outgrows the limit; every picture and the list fit.
    {"SoundPastTheFileSizeLimit", Picture::kWhole, true, 1 << 20, Stdout::kKept, kOutputLost, "audio.wav"},
    // The list outgrows the limit; the largest picture is about 54 kB.
    {"ListPastTheFileSizeLimit", Picture::kWhole, true, 100000, Stdout::kKept, kOutputLost, "frames.csv"},
    // The first plasma pictures are larger than the limit.
    {"PicturePastTheFileSizeLimit", Picture::kWhole, true, 12000, Stdout::kKept, kOutputLost, ".png"},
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
  if (c.status != kOutputLost) {
    EXPECT_NE(run.err.find("Runtime error"), std::string::npos) << run.err;
  }
  if (c.capture) {
    EXPECT_GT(ExpectConsistentCapture(capture), 0u);
  }
  if (c.fileSizeLimit > 0) {
    for (const fs::directory_entry& e : fs::directory_iterator(capture))
      EXPECT_LE(e.file_size(), static_cast<uintmax_t>(c.fileSizeLimit)) << e.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, OutputFailureTest, ::testing::ValuesIn(kOutputCases),
                         [](const auto& info) { return std::string(info.param.name); });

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
// 128 + the signal, and the capture is finished whole. The program runs in
// this process, so that the signal comes at a known retrace.
TEST(SignalTest, EndsWithTheSignalsStatusAndAWholeCapture) {
  const struct {
    int signal;
    int status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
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
    const int status = platform::RunProgram(static_cast<int>(words.size()), argv.data(), ShowThatIsSignalled);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(null);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) std::signal(s, SIG_DFL);

    EXPECT_EQ(status, c.status);
    EXPECT_EQ(ExpectConsistentCapture(capture), 50u);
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

}  // namespace
