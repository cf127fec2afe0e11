// --stats: the options, the line's form, and a whole run that fills it in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/startup/cpu_stats.h"
#include "platform/host/startup/command_line.h"
#include "tests/support/program_runner.h"
#include "tests/support/text_pattern.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::optional<Options> Parse(std::vector<std::string> args, std::string& error) {
  args.insert(args.begin(), "tessarine");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return ParseOptions(int(argv.size()), argv.data(), error);
}

TEST(CpuStats, OptionsTakeAStartInSeconds) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    bool stats;
    double after;
  };
  const Case cases[] = {
      {{}, true, false, 0},
      {{"--stats"}, true, true, 0},
      {{"--stats-after", "6.5"}, true, true, 6.5},  // implies --stats
      {{"--stats-after", "x"}, false, false, 0},
      {{"--stats-after", "-1"}, false, false, 0},
      {{"--stats-after", "nan"}, false, false, 0},
      {{"--stats-after"}, false, false, 0},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<Options> options = Parse(c.args, error);
    const std::string what = c.args.empty() ? "no option" : c.args.back();
    ASSERT_EQ(options.has_value(), c.ok) << what;
    if (!c.ok) {
      EXPECT_NE(error.find("--stats-after"), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(options->stats, c.stats) << what;
    EXPECT_EQ(options->statsAfterSeconds, c.after) << what;
  }
}

// scripts/bench-window reads this line.
TEST(CpuStats, LineGivesTheShareOfACoreAndTheSplit) {
  EXPECT_EQ(CpuStatsLine({18.03, 0.91, 0.12, 0.70, 0.09}),
            "tessarine: 18.03 s wall, 0.91 s cpu (5.0% of a core): show 0.12 s, present 0.70 s, rest 0.09 s");
}

// A headless run with its capture: the show's thread draws, the capture counts
// as the present, its encoding threads as the rest.
TEST(CpuStats, HeadlessRunWithCaptureReportsEveryPart) {
  const fs::path data = testing_support::MakeTempDir("stats-data");
  const fs::path capture = testing_support::MakeTempDir("stats-capture");
  fs::copy_file(fs::path(TESSARINE_ASSETS) / "sh.pcx", data / "sh.pcx");
  const auto run =
      testing_support::RunTessarine({"--headless", "--data", data.string(), "--capture", capture.string(), "--stats"});
  const auto late = testing_support::RunTessarine({"--headless", "--data", data.string(), "--stats-after", "600"});
  fs::remove_all(data);
  fs::remove_all(capture);

  EXPECT_EQ(run.status, 0) << run.err;
  const auto m = testing_support::SearchPattern(
      run.err, R"(tessarine: ([0-9.]+) s wall, ([0-9.]+) s cpu \(([0-9.]+)% of a core\): )"
               R"(show ([0-9.]+) s, present ([0-9.]+) s, rest (-?[0-9.]+) s\n)");
  ASSERT_TRUE(m.has_value()) << run.err;
  const double wall = std::stod((*m)[1]), cpu = std::stod((*m)[2]);
  const double show = std::stod((*m)[4]), present = std::stod((*m)[5]), rest = std::stod((*m)[6]);
  EXPECT_GT(wall, 0);
  EXPECT_GT(show, 0);
  EXPECT_GT(present, 0) << "the capture is the present";
  EXPECT_GT(rest, 0) << "the pictures are encoded on other threads";
  EXPECT_NEAR(show + present + rest, cpu, 0.021) << "four figures rounded to 0.01 s";

  EXPECT_EQ(late.status, 0);
  EXPECT_NE(late.err.find("tessarine: stats: the show ended within the first 600.00 s"), std::string::npos) << late.err;
}

}  // namespace
}  // namespace platform
