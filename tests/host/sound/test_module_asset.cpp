// The show's music module, read by two independent module readers, and the
// tool that writes it from its score.

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/program_runner.h"

namespace {

const std::string kModulePath = TESSARINE_ASSETS "/vortan_9.mod";
const std::string kScorePath = TESSARINE_ASSETS "/vortan_9.score";
const std::string kTool = TESSARINE_BUILD_DIR "/compose_module";

// The show's clock: from the music's start to PlayerStop come the intro
// text's 4000 ms, then one retrace for each frame of the effects (paced or
// not, on the capture's virtual clock): 500 each for the plasma, the cube and
// five spheres, 499 for the tunnel, 600 for the star sphere, and the fade's
// 64 steps.
constexpr double kRetraceHz = 70.086;
constexpr double kShowMusic = 4.0 + (7 * 500 + 499 + 600 + 64) / kRetraceHz;  // 70.53 s
constexpr double kFadeStart = kShowMusic - 64 / kRetraceHz;
// The song may run on past the stop only by its silent last rows.
constexpr double kShortest = kShowMusic;
constexpr double kLongest = kShowMusic + 1.0;

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Slots (1..31) whose header gives the sample a length, read from the file
// itself so that neither reader decides what counts as a sample.
std::set<int> SlotsWithData(const std::vector<std::uint8_t>& module) {
  std::set<int> slots;
  for (int s = 0; s < 31; ++s) {
    const std::size_t at = 20 + 30 * s + 22;
    if (at + 1 < module.size() && (module[at] | module[at + 1]) != 0) slots.insert(s + 1);
  }
  return slots;
}

class ModuleAsset : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = ReadBytes(kModulePath);
    ASSERT_GT(module_.size(), 1084u) << kModulePath;
    ASSERT_EQ(std::string(module_.begin() + 1080, module_.begin() + 1084), "M.K.");
    slots_ = SlotsWithData(module_);
    ASSERT_FALSE(slots_.empty());
  }
  std::vector<std::uint8_t> module_;
  std::set<int> slots_;
};

TEST_F(ModuleAsset, LibopenmptReadsItWithoutWarnings) {
  std::ostringstream log;
  openmpt::module mod(module_, log);
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(mod.get_metadata("warnings"), "");
  EXPECT_EQ(mod.get_num_channels(), 4);
  EXPECT_GE(mod.get_duration_seconds(), kShortest);
  EXPECT_LE(mod.get_duration_seconds(), kLongest);

  std::set<int> played;
  for (std::int32_t o = 0; o < mod.get_num_orders(); ++o) {
    const std::int32_t pattern = mod.get_order_pattern(o);
    for (std::int32_t r = 0; r < mod.get_pattern_num_rows(pattern); ++r) {
      for (std::int32_t c = 0; c < mod.get_num_channels(); ++c) {
        const int instrument = mod.get_pattern_row_channel_command(pattern, r, c, openmpt::module::command_instrument);
        if (instrument != 0) played.insert(instrument);
      }
    }
  }
  EXPECT_EQ(played, slots_);
}

TEST_F(ModuleAsset, LibxmpReadsTheSameSong) {
  xmp_context context = xmp_create_context();
  ASSERT_EQ(xmp_load_module_from_memory(context, module_.data(), static_cast<long>(module_.size())), 0);
  xmp_module_info info;
  xmp_get_module_info(context, &info);
  const xmp_module& mod = *info.mod;

  EXPECT_EQ(mod.chn, 4);
  ASSERT_GE(info.num_sequences, 1);
  const double seconds = info.seq_data[0].duration / 1000.0;
  EXPECT_GE(seconds, kShortest);
  EXPECT_LE(seconds, kLongest);
  std::ostringstream log;
  EXPECT_NEAR(seconds, openmpt::module(module_, log).get_duration_seconds(), 0.1);

  std::set<int> withData;
  for (int i = 0; i < mod.ins; ++i) {
    if (mod.xxi[i].nsm > 0 && mod.xxs[mod.xxi[i].sub[0].sid].len > 0) withData.insert(i + 1);
  }
  EXPECT_EQ(withData, slots_);

  std::set<int> played;
  for (int o = 0; o < mod.len; ++o) {
    const xmp_pattern& pattern = *mod.xxp[mod.xxo[o]];
    for (int c = 0; c < mod.chn; ++c) {
      const xmp_track& track = *mod.xxt[pattern.index[c]];
      for (int r = 0; r < track.rows; ++r) {
        if (track.event[r].ins != 0) played.insert(track.event[r].ins);
      }
    }
  }
  EXPECT_EQ(played, slots_);

  xmp_release_module(context);
  xmp_free_context(context);
}

// The song as libopenmpt plays it, once for the whole suite: mono at 44.1 kHz,
// the time of each order's start and of the song's last note.
class ModuleSound : public ::testing::Test {
 protected:
  static constexpr int kRate = 44100;

  static void SetUpTestSuite() {
    const std::vector<std::uint8_t> data = ReadBytes(kModulePath);
    std::ostringstream log;
    openmpt::module timing(data, log);
    for (std::int32_t o = 0; o < timing.get_num_orders(); ++o) {
      orderStarts_.push_back(timing.set_position_order_row(o, 0));
      const std::int32_t pattern = timing.get_order_pattern(o);
      for (std::int32_t r = 0; r < timing.get_pattern_num_rows(pattern); ++r) {
        for (std::int32_t c = 0; c < timing.get_num_channels(); ++c) {
          if (timing.get_pattern_row_channel_command(pattern, r, c, openmpt::module::command_note) != 0) {
            lastNote_ = timing.set_position_order_row(o, r);
          }
        }
      }
    }
    songEnd_ = timing.get_duration_seconds();

    openmpt::module song(data, log);
    std::vector<float> block(4096);
    while (const std::size_t done = song.read(kRate, block.size(), block.data())) {
      samples_.insert(samples_.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(done));
    }
  }

  // RMS in dB of full scale over [from, to) seconds.
  static double Loudness(double from, double to) {
    const auto first = static_cast<std::size_t>(from * kRate);
    const auto last = std::min(samples_.size(), static_cast<std::size_t>(to * kRate));
    double sum = 0.0;
    for (std::size_t i = first; i < last; ++i) sum += static_cast<double>(samples_[i]) * samples_[i];
    return 10.0 * std::log10(sum / static_cast<double>(last - first) + 1e-30);
  }

  static double PatternLoudness(std::size_t order) {
    const double end = order + 1 < orderStarts_.size() ? orderStarts_[order + 1] : songEnd_;
    return Loudness(orderStarts_[order], end);
  }

  static inline std::vector<float> samples_;
  static inline std::vector<double> orderStarts_;
  static inline double lastNote_ = 0.0;
  static inline double songEnd_ = 0.0;
};

// The song's last chord sounds while the picture fades, is gone when the
// show stops the music, and the song does not start over before that.
TEST_F(ModuleSound, EndsOnTheShowsFade) {
  EXPECT_GE(lastNote_, kFadeStart);
  EXPECT_LE(lastNote_, kFadeStart + 0.3) << "the last chord should open the fade, not close it";
  EXPECT_GE(songEnd_, kShowMusic);
  EXPECT_LT(Loudness(kShowMusic - 0.02, kShowMusic), -60.0);
  EXPECT_GT(Loudness(lastNote_, lastNote_ + 0.1), -20.0) << "the last chord is heard";
}

// A drumless intro well below the rest, the second intro pattern on the way
// up, and every later pattern as loud as the others.
TEST_F(ModuleSound, IntroGrowsIntoAnEvenSong) {
  ASSERT_GE(orderStarts_.size(), 4u);
  std::vector<double> body;
  for (std::size_t o = 2; o < orderStarts_.size(); ++o) body.push_back(PatternLoudness(o));
  const double softest = *std::min_element(body.begin(), body.end());
  const double loudest = *std::max_element(body.begin(), body.end());
  EXPECT_LE(loudest - softest, 1.1);
  EXPECT_LE(PatternLoudness(0), softest - 4.0);
  EXPECT_GT(PatternLoudness(1), PatternLoudness(0) + 1.0);
  EXPECT_LT(PatternLoudness(1), softest);
}

// Until the last chord the music never drops out: no 10 ms below -40 dBFS.
TEST_F(ModuleSound, HasNoHoles) {
  constexpr double kWindow = 0.01;
  for (double t = 0.0; t + kWindow <= lastNote_; t += kWindow) {
    ASSERT_GT(Loudness(t, t + kWindow), -40.0) << "a hole at " << t << " s";
  }
}

// Runs the tool; returns its exit status and leaves its error text in `errors`.
int RunTool(const std::string& score, const std::string& out, std::string& errors) {
  const std::string errorFile = out + ".err";
  const std::string command = "'" + kTool + "' '" + score + "' '" + out + "' 2>'" + errorFile + "'";
  const int status = std::system(command.c_str());
  const std::vector<std::uint8_t> text = ReadBytes(errorFile);
  errors.assign(text.begin(), text.end());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ComposeModule : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing_support::MakeTempDir("compose-module");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

TEST_F(ComposeModule, ReproducesTheCommittedModule) {
  std::string errors;
  ASSERT_EQ(RunTool(kScorePath, Path("again.mod"), errors), 0) << errors;
  const std::vector<std::uint8_t> again = ReadBytes(Path("again.mod"));
  const std::vector<std::uint8_t> committed = ReadBytes(kModulePath);
  ASSERT_EQ(again.size(), committed.size());
  EXPECT_TRUE(again == committed) << "assets/vortan_9.mod is stale: regenerate it from assets/vortan_9.score";
}

TEST_F(ComposeModule, RejectsBadScoresWithoutWritingAModule) {
  struct Case {
    const char* fault;
    const char* sample;
    const char* cells;
    const char* more;
  };
  const Case cases[] = {
      {"none", "sample 1 k kick C-3 64 \"thud\"", "k . . . C-2 . . .", ""},
      {"unknown voice", "sample 1 k gong C-3 64 \"thud\"", "k . . .", ""},
      {"home note out of range", "sample 1 k kick C-4 64 \"thud\"", "k . . .", ""},
      {"volume above 64", "sample 1 k kick C-3 65 \"thud\"", "k . . .", ""},
      {"name of 23 characters", "sample 1 k kick C-3 64 \"abcdefghijklmnopqrstuvw\"", "k . . .", ""},
      {"track of 5 rows", "sample 1 k kick C-3 64 \"thud\"", "k . . . .", ""},
      {"note above B-3", "sample 1 k kick C-3 64 \"thud\"", "C-4 . . .", ""},
      {"short effect", "sample 1 k kick C-3 64 \"thud\"", "k+C4 . . .", ""},
      {"sample never played", "sample 1 k kick C-3 64 \"thud\"\nsample 2 s snare C-3 64 \"snap\"", "k . . .", ""},
      {"pattern never played", "sample 1 k kick C-3 64 \"thud\"", "k . . .", "pattern q t - - -\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const std::string score = Path("case.score");
    const std::string out = Path("case.mod");
    std::filesystem::remove(out);
    std::ofstream(score) << c.sample << "\ntrack t k\n  " << c.cells << "\nend\npattern p t - - -\n"
                         << c.more << "order p\n";
    std::string errors;
    const int status = RunTool(score, out, errors);
    if (std::string(c.fault) == "none") {
      EXPECT_EQ(status, 0) << errors;
      EXPECT_TRUE(std::filesystem::exists(out));
    } else {
      EXPECT_NE(status, 0);
      EXPECT_NE(errors, "");
      EXPECT_FALSE(std::filesystem::exists(out));
    }
  }
}

}  // namespace
