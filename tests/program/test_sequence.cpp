// Whole headless runs of the show: the player's screens, the intro, the order
// of the effects in the capture, the end screen, and every way out.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine/show_marker.h"
#include "tests/support/program_runner.h"
#include "sequence/demo.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadWholeFile;
using testing_support::RunTessarine;

struct Row {
  long tick;
  std::string mode, effect, frame, file;
};

std::vector<Row> ReadFrames(const fs::path& dir) {
  std::istringstream in(ReadWholeFile(dir / "frames.csv"));
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "tick,mode,effect,effect_frame,file");
  std::vector<Row> rows;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream s(line);
    std::string field;
    while (std::getline(s, field, ',')) f.push_back(field);
    if (f.size() == 4) f.push_back("");
    EXPECT_EQ(f.size(), 5u) << line;
    if (f.size() == 5) rows.push_back({std::stol(f[0]), f[1], f[2], f[3], f[4]});
  }
  return rows;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// A data folder with the picture and, if asked, the module.
fs::path DataDir(bool withModule) {
  const fs::path dir = testing_support::MakeTempDir("data");
  fs::copy_file(fs::path(TESSARINE_ASSETS) / "sh.pcx", dir / "sh.pcx");
  if (withModule) fs::copy_file(fs::path(TESSARINE_ASSETS) / "vortan_9.mod", dir / "vortan_9.mod");
  return dir;
}

// One captured run without the module, shared by the tests that read it.
class SilentShow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new fs::path(DataDir(false));
    capture_ = new fs::path(*data_ / "capture");
    run_ = new testing_support::ProgramRun(
        RunTessarine({"--headless", "--data", data_->string(), "--capture", capture_->string(), "--keys", "F5"}));
    rows_ = new std::vector<Row>(ReadFrames(*capture_));
  }
  static void TearDownTestSuite() {
    fs::remove_all(*data_);
    delete data_;
    delete capture_;
    delete run_;
    delete rows_;
  }
  static std::string TextOf(const Row& row) {
    return ReadWholeFile(*capture_ / (row.file.substr(0, row.file.size() - 4) + ".txt"));
  }
  static fs::path* data_;
  static fs::path* capture_;
  static testing_support::ProgramRun* run_;
  static std::vector<Row>* rows_;
};
fs::path* SilentShow::data_;
fs::path* SilentShow::capture_;
testing_support::ProgramRun* SilentShow::run_;
std::vector<Row>* SilentShow::rows_;

TEST_F(SilentShow, EndsWithStatusZeroAndTheBannerOnTheTerminal) {
  EXPECT_EQ(run_->status, 0) << run_->err;
  const std::vector<std::string> lines = Lines(run_->out);
  ASSERT_EQ(lines.size(), 1u) << run_->out;
  EXPECT_NE(lines[0].find("Module Player"), std::string::npos);
}

TEST_F(SilentShow, TicksCountUpFromOneWithoutGaps) {
  ASSERT_FALSE(rows_->empty());
  for (size_t i = 0; i < rows_->size(); ++i) ASSERT_EQ((*rows_)[i].tick, static_cast<long>(i + 1));
}

TEST_F(SilentShow, MissingModuleIsReportedForOneSecondThenTheIntroFollows) {
  // The report stands for 1000 ms (70 retraces), then the intro lines are
  // written over it and stay 4000 ms (280 retraces).
  std::map<std::string, int> ticksWith;
  std::vector<std::string> order;
  for (const Row& row : *rows_) {
    if (row.mode != "text" || !row.effect.empty()) continue;
    const std::string text = TextOf(row);
    if (order.empty() || order.back() != text) order.push_back(text);
    ++ticksWith[text];
  }
  ASSERT_GE(order.size(), 3u);
  const std::vector<std::string> report = Lines(order[0]);
  ASSERT_GE(report.size(), 5u);
  EXPECT_NE(report[0].find("Module Player"), std::string::npos);
  EXPECT_NE(report[3].find("vortan_9.mod"), std::string::npos);
  EXPECT_EQ(ticksWith[order[0]], 70);

  const std::vector<std::string> intro = Lines(order[1]);
  ASSERT_EQ(intro.size(), 25u);
  EXPECT_EQ(intro[12].substr(0, 40), std::string(40, ' '));
  EXPECT_EQ(intro[12].substr(40), "Tessarine by Quillon Of rqm quillon@rqm.");
  EXPECT_EQ(intro[13], "example.org");
  EXPECT_EQ(intro[14], "Music by olvek");
  EXPECT_EQ(intro[4], report[4]) << "the intro is written over the player's screen";
  EXPECT_EQ(ticksWith[order[1]], 280);
}

// The graphics pictures are the show's parts between its first and its
// last, in the table's order, each with every frame once: its frames count
// up by one from 1 (the tunnel's from 2, its first frame not being drawn).
TEST_F(SilentShow, EffectsFollowEachOtherInTheirOrderWithEveryFrame) {
  const std::map<std::string, int> firstFrame = {{"tunnel", 2}};
  const std::span<const platform::ShowPart> parts = DemoParts();
  ASSERT_GT(parts.size(), 2u);
  std::vector<const Row*> graphics;
  for (const Row& row : *rows_)
    if (row.mode == "graphics") graphics.push_back(&row);
  size_t i = 0;
  for (const platform::ShowPart& effect : parts.subspan(1, parts.size() - 2)) {
    const int first = firstFrame.contains(effect.name) ? firstFrame.at(effect.name) : 1;
    for (int frame = first; frame < first + effect.retraces; ++frame, ++i) {
      ASSERT_LT(i, graphics.size());
      ASSERT_EQ(graphics[i]->effect, effect.name) << "frame " << frame;
      ASSERT_EQ(graphics[i]->frame, std::to_string(frame)) << effect.name;
    }
  }
  EXPECT_EQ(i, graphics.size());
}

TEST_F(SilentShow, EndScreenShowsItsElevenLinesAndTheKeyEndsIt) {
  const Row& last = rows_->back();
  ASSERT_EQ(last.mode, "text");
  EXPECT_EQ(last.effect, "");
  const std::vector<std::string> lines = Lines(TextOf(last));
  std::string shade;
  for (int i = 0; i < 56; ++i) shade += "\u2593";
  ASSERT_GE(lines.size(), 11u);
  EXPECT_EQ(lines[0], shade);
  EXPECT_EQ(lines[1], "tessarine coded by quillon/rqm");  // the trailing blank is trimmed in the .txt
  EXPECT_EQ(lines[2], "music by olvek");
  EXPECT_EQ(lines[3], "greets:");
  EXPECT_EQ(std::count(lines[4].begin(), lines[4].end(), '-'), 7);
  EXPECT_EQ(lines[4].find(' '), std::string::npos);
  EXPECT_EQ(lines[5].rfind("groups:", 0), 0u);
  EXPECT_NE(lines[5][7], ' ');
  EXPECT_NE(lines[6].find(" JAAAH IK WEET ER NIET MEER!!! (SNIFFF...)"), std::string::npos);
  EXPECT_EQ(lines[7], "i have installed a virus on your computer name:Windows");
  EXPECT_EQ(lines[8], "press enter to confirm");
  EXPECT_EQ(lines[9], "hahahahahahahahahahahahaha");
  EXPECT_EQ(lines[10], shade);
  // The end screen waits for exactly one key; F5 counts as any other.
  int endTicks = 0;
  for (const Row& row : *rows_) endTicks += row.file == last.file;
  EXPECT_EQ(endTicks, 1);
}

TEST_F(SilentShow, GraphicsPicturesAreIndexedAndTextPicturesRgb) {
  const Row* graphics = nullptr;
  for (const Row& row : *rows_)
    if (row.mode == "graphics" && graphics == nullptr) graphics = &row;
  ASSERT_NE(graphics, nullptr);
  const std::string png = ReadWholeFile(*capture_ / graphics->file);
  ASSERT_GT(png.size(), 33u);
  // IHDR: width, height, bit depth 8, colour type 3 (palette).
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(static_cast<uint8_t>(png[18]) * 256 + static_cast<uint8_t>(png[19]), 320);
  EXPECT_EQ(static_cast<uint8_t>(png[22]) * 256 + static_cast<uint8_t>(png[23]), 200);
  EXPECT_EQ(png[24], 8);
  EXPECT_EQ(png[25], 3);
  const std::string text = ReadWholeFile(*capture_ / rows_->back().file);
  EXPECT_EQ(static_cast<uint8_t>(text[18]) * 256 + static_cast<uint8_t>(text[19]), 720);
  EXPECT_EQ(static_cast<uint8_t>(text[22]) * 256 + static_cast<uint8_t>(text[23]), 400);
  EXPECT_EQ(text[25], 2);
}

TEST(ShowExits, LeavingInTheDeviceMenuEndsBeforeAnyIntro) {
  const fs::path data = DataDir(true);
  for (const char* key : {"Esc", "9"}) {
    const fs::path capture = data / (std::string("capture-") + key);
    const auto run =
        RunTessarine({"--headless", "--data", data.string(), "--capture", capture.string(), "--keys", key});
    EXPECT_EQ(run.status, 0) << run.err;
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_NE(lines[0].find("Module Player"), std::string::npos);
    EXPECT_NE(lines[3].find("left"), std::string::npos);
    for (const Row& row : ReadFrames(capture)) {
      EXPECT_EQ(row.mode, "text");
      EXPECT_EQ(ReadWholeFile(capture / (row.file.substr(0, 6) + ".txt")).find("Tessarine by"), std::string::npos);
    }
  }
  fs::remove_all(data);
}

TEST(ShowExits, FatalErrorRunsTheExitHandlersAndEndsWithItsNumber) {
  const fs::path data = DataDir(false);
  const auto run = RunTessarine({"--headless", "--data", data.string(), "--heap", "1000"});
  EXPECT_EQ(run.status, 203);
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_NE(lines[0].find("Module Player"), std::string::npos);
  EXPECT_TRUE(lines[1].empty() && lines[2].empty());
  EXPECT_TRUE(lines[3].rfind("Runtime error 203 at ", 0) == 0) << lines[3];
  EXPECT_EQ(lines[3].size(), std::string("Runtime error 203 at 0000:0000.").size());
  EXPECT_NE(run.err.find(lines[3]), std::string::npos);
  fs::remove_all(data);
}

// Every value the program cannot use ends it with status 64 and a line that
// names the option or the value, before anything is shown.
TEST(ShowExits, BadCommandLinesAreRefusedWithAReason) {
  const struct {
    std::vector<std::string> args;
    std::string named;  // found in the message
    std::vector<std::string> environment = {};
  } cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--capture", "/tmp/x"}, "--capture needs --headless"},
      {{"--headless", "--data"}, "--data needs a value"},
      {{"--headless", "--data", ""}, "--data"},
      {{"--headless", "--data", "/nonexistent/folder"}, "/nonexistent/folder"},
      {{"--headless", "--keys", "Nope"}, "\"Nope\""},
      {{"--headless", "--keys", ""}, "--keys"},
      {{"--headless", "--keys", "2,,Enter"}, "--keys"},
      {{"--headless", "--heap", "lots"}, "\"lots\""},
      {{"--headless", "--heap", ""}, "--heap"},
      {{"--headless", "--heap", "-1"}, "\"-1\""},
      {{"--headless", "--stats-after", "soon"}, "\"soon\""},
      {{"--headless", "--capture", ""}, "--capture"},
      {{"--headless", "--capture", "/dev/null/capture"}, "/dev/null/capture"},
      {{"--headless", "--video", ""}, "--video"},
      {{"--headless", "--video", "show.avi"}, "show.avi"},
      {{"--headless", "--video", "show.mkv"}, "ffmpeg", {"PATH=/nonexistent"}},
  };
  for (const auto& c : cases) {
    const std::string line = testing::PrintToString(c.args);
    const auto run = RunTessarine(c.args, c.environment);
    EXPECT_EQ(run.status, 64) << line << ": " << run.err;
    EXPECT_EQ(run.err.rfind("tessarine: ", 0), 0u) << line << ": " << run.err;
    EXPECT_NE(run.err.substr(0, run.err.find('\n')).find(c.named), std::string::npos) << line << ": " << run.err;
    EXPECT_TRUE(run.out.empty()) << line;
  }
  // Values the window and the video cannot use: status 64, the value named.
  struct Case {
    std::vector<std::string> args;
    std::string named;
  };
  const Case values[] = {
      {{"--headless", "--scale", "bilinear"}, "\"bilinear\""},
      {{"--headless", "--window", "0x480"}, "\"0x480\""},
      {{"--headless", "--window", "16385x480"}, "\"16385x480\""},
      {{"--headless", "--window", "640"}, "\"640\""},
      {{"--headless", "--size", "0"}, "\"0\""},
      {{"--headless", "--crt"}, "--crt"},
  };
  for (const Case& c : values) {
    const auto run = RunTessarine(c.args);
    EXPECT_EQ(run.status, 64) << c.args[1];
    const std::string first = run.err.substr(0, run.err.find('\n'));
    EXPECT_NE(first.find(c.named), std::string::npos) << run.err;
    EXPECT_EQ(first.rfind("tessarine: ", 0), 0u) << run.err;
  }
}

}  // namespace

namespace {

TEST(ShowVideo, ShortRunBecomesOneVideoWithPicturesAndSound) {
  if (std::system("command -v ffprobe >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffprobe is missing";
  const fs::path data = DataDir(true);
  const fs::path video = data / "menu.mkv";
  const auto run =
      RunTessarine({"--headless", "--data", data.string(), "--keys", "Down,Esc", "--video", video.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path probe = data / "probe.txt";
  const std::string command = "ffprobe -v error -show_entries stream=codec_type,width,height -of csv=p=0 '" +
                              video.string() + "' > '" + probe.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string streams = ReadWholeFile(probe);
  EXPECT_NE(streams.find("video,960,720"), std::string::npos) << streams;
  EXPECT_NE(streams.find("audio"), std::string::npos) << streams;
  fs::remove_all(data);
}

TEST(ShowVideo, UnknownVideoKindIsRefused) {
  const auto run = RunTessarine({"--headless", "--video", "/tmp/show.xyz"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("tessarine: "), std::string::npos);
}

// The parts --from and --to take are the show's table's, in its order: each
// name a word that a command line, a message and a link carry as it is,
// found at its place; a name that is none is at none.
TEST(ShowParts, AreTheShowsInItsOrder) {
  const std::span<const platform::ShowPart> parts = DemoParts();
  platform::DeclareShowParts(parts);
  ASSERT_EQ(platform::ShowPartCount(), static_cast<int>(parts.size()));
  std::string names;
  for (int i = 0; i < static_cast<int>(parts.size()); ++i) {
    const std::string name = parts[i].name;
    EXPECT_FALSE(name.empty()) << "part " << i;
    EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos) << name;
    EXPECT_EQ(platform::ShowPartIndex(name), i) << name << " is not the only part of its name";
    EXPECT_GT(parts[i].retraces, 0) << name;
    names += (i == 0 ? "" : ", ") + name;
  }
  EXPECT_EQ(platform::ShowPartNames(), names);
  EXPECT_EQ(platform::ShowPartIndex("credits"), -1);
  EXPECT_EQ(platform::ShowPartIndex(""), -1);
  EXPECT_EQ(platform::ShowPartIndex("Tunnel"), -1);
}

// Each part's declared retraces against a whole run with music whose menus
// are answered at once: in the capture an effect's rows carry its name, the
// text before the first effect is the first part and the text after the
// last is the last. Each part starts where the ones before it end.
TEST(ShowParts, DeclaredRetracesAreThoseOfAWholeRun) {
  const fs::path dir = testing_support::MakeTempDir("show-parts");
  const auto run = RunTessarine({"--headless", "--data", TESSARINE_ASSETS, "--keys", "7", "--capture", dir.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::span<const platform::ShowPart> parts = DemoParts();
  platform::DeclareShowParts(parts);
  std::map<std::string, std::pair<long, long>> ticks;  // a part's first and last
  bool pastEffects = false;
  for (const Row& row : ReadFrames(dir)) {
    pastEffects |= row.mode == "graphics";
    const std::string part = row.mode == "graphics" ? row.effect : pastEffects ? parts.back().name : parts[0].name;
    auto [at, fresh] = ticks.try_emplace(part, row.tick, row.tick);
    EXPECT_TRUE(fresh || at->second.second == row.tick - 1) << part << " again at tick " << row.tick;
    at->second.second = row.tick;
  }
  EXPECT_EQ(ticks.size(), parts.size());
  for (int i = 0; i < static_cast<int>(parts.size()); ++i) {
    const std::pair<long, long> expected(i == 0 ? 1 : platform::ShowPartLastTick(i - 1) + 1,
                                         platform::ShowPartLastTick(i));
    EXPECT_EQ(ticks[parts[i].name], expected) << parts[i].name;
  }
  fs::remove_all(dir);
}

}  // namespace
