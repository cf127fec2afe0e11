// The command line as the program takes it: a mistake's one line, the list
// of devices, the joined form, and the documentation's lists of options
// against the program's own table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/startup/option_table.h"
#include "tests/support/program_runner.h"
#include "tests/support/show_tables.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Every mistake of the command line is one line and the hint, never the usage.
TEST(CommandLine, ProgramSaysAMistakeInOneLineAndPointsToHelp) {
  const std::vector<std::string> mistakes[] = {
      {"--fs"},   {"--scale=bilinear"}, {"--fullscreen", "--headless"}, {"--device", "sb16"},
      {"--size"}, {"--from", "tunel"},  {"--scale", "integr"},
  };
  for (const auto& args : mistakes) {
    const auto run = testing_support::RunTessarine(args);
    EXPECT_EQ(run.status, 64) << run.err;
    const size_t end = run.err.find('\n');
    ASSERT_NE(end, std::string::npos) << run.err;
    EXPECT_EQ(run.err.rfind("tessarine: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.substr(end + 1), "Try 'tessarine --help' for more information.\n") << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}

// What the program says of a value it was given or found reaches the
// terminal as text: an option's value, a key name, a data folder, a file in
// the capture folder.
TEST(CommandLine, ProgramShowsWhatItReadAsText) {
  const fs::path dir = testing_support::MakeTempDir("shown");
  const fs::path capture = dir / "capture";
  fs::create_directories(capture);
  std::ofstream(capture / "\x1b[2J") << "x";
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--scale", "\x1b[31m"}, R"(--scale takes sharp, integer or nearest, not "\x1b[31m")"},
      {{"--headless", "--keys", "\x1b[2J"}, R"(unknown key name in --keys: "\x1b[2J")"},
      {{"--data", (dir / "\x1b[2J").string()},
       "cannot use the data folder \"" + dir.string() + R"(/\x1b[2J": No such file or directory)"},
      {{"--headless", "--keys", "Esc", "--capture", capture.string()},
       "the capture folder " + capture.string() +
           R"( holds "\x1b[2J", which is no capture's; give an empty folder, or one with only an earlier capture)"},
  };
  for (const auto& c : cases) {
    const auto run = testing_support::RunTessarine(c.args);
    EXPECT_EQ(run.status, 64) << run.err;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "tessarine: " + c.line);
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
  }
  fs::remove_all(dir);
}

// --list-devices: the names --device takes, each with the menu's text, in
// the device table's order.
TEST(CommandLine, ListDevicesGivesEachNameWithItsMenuText) {
  const auto run = testing_support::RunTessarine({"--list-devices"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::regex line("([a-z0-9-]+) +(.+)");
  std::vector<std::string> names;
  std::istringstream lines(run.out);
  for (std::string text; std::getline(lines, text);) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, line)) << text;
    names.push_back(m[1]);
    const sound::DeviceRow* row = sound::FindDevice(m[1].str());
    ASSERT_NE(row, nullptr) << text;
    EXPECT_EQ(m[2], row->menuText);
    if (m[1] == "blaster-16") {
      EXPECT_EQ(m[2], "Sound Blaster 16 with ASP or AWE32");
    }
    if (m[1] == "none") {
      EXPECT_EQ(m[2], "No sound");
    }
  }
  EXPECT_EQ(names, testing_support::DeviceNames());
}

// The whole program: an option answered alone ends the run with its text on
// standard output and status 0, whatever else is given, mistakes included.
TEST(CommandLine, ProgramAnswersAnOptionAnsweredAloneWhateverElseIsGiven) {
  const struct {
    std::vector<std::string> args;
    std::string alone;  // the option whose answer it is
  } cases[] = {
      {{"--fs", "--list-devices", "--version"}, "--list-devices"},
      {{"--headless", "--fullscreen", "--version"}, "--version"},
      {{"--scale", "-h"}, "--help"},
  };
  for (const auto& c : cases) {
    const auto alone = testing_support::RunTessarine({c.alone});
    ASSERT_EQ(alone.status, 0) << alone.err;
    ASSERT_FALSE(alone.out.empty());
    const auto run = testing_support::RunTessarine(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    EXPECT_EQ(run.out, alone.out) << c.alone;
  }
}

// The whole program: the joined form runs the show, a value on a flag ends
// it with status 64 and a line that names it.
TEST(CommandLine, ProgramTakesTheJoinedFormAndRefusesAValueOnAFlag) {
  const auto refused = testing_support::RunTessarine({"--headless=", "--keys=Esc"});
  EXPECT_EQ(refused.status, 64) << refused.err;
  EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')), "tessarine: --headless takes no value, not \"\"");
  EXPECT_TRUE(refused.out.empty());
  const auto run = testing_support::RunTessarine({"--headless", "--keys=Esc", "--scale=nearest"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("left"), std::string::npos) << run.out;
}

// The options the first column of a page's table gives under its heading
// `section`, each as `--name VALUE`.
std::set<std::string> TableOptions(const fs::path& page, const std::string& section) {
  std::ifstream text(page);
  std::set<std::string> names;
  const std::regex option("`(--[a-z][a-z0-9-]*)");
  bool inSection = false;
  for (std::string line; std::getline(text, line);) {
    if (line.rfind("## ", 0) == 0) inSection = line == section;
    if (!inSection || line.rfind("| ", 0) != 0) continue;
    const std::string cell = line.substr(1, line.find('|', 1) - 1);
    for (std::sregex_iterator it(cell.begin(), cell.end(), option), end; it != end; ++it) names.insert(it->str(1));
  }
  return names;
}

std::string ReadPage(const fs::path& page) {
  std::ifstream text(page);
  return std::string(std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>());
}

const fs::path kSourceTree = fs::path(TESSARINE_ASSETS).parent_path();

std::set<std::string> ProgramOptions() {
  std::set<std::string> table;
  for (const OptionRow& row : OptionTable()) table.insert(std::string(row.name));
  return table;
}

// The whole table of options, in docs/options.md, against the program's.
TEST(OptionTable, OptionsPageNamesEveryOptionAndNoOther) {
  const std::set<std::string> table = ProgramOptions();
  const std::set<std::string> page = TableOptions(kSourceTree / "docs" / "options.md", "## Options");
  ASSERT_FALSE(page.empty()) << "no table under \"## Options\" in docs/options.md";
  for (const std::string& name : table) EXPECT_TRUE(page.count(name)) << "docs/options.md does not give " << name;
  for (const std::string& name : page)
    EXPECT_TRUE(table.count(name)) << "docs/options.md gives " << name << ", no option";
}

// The README gives the common options, each of them one, and links to the
// whole table.
TEST(OptionTable, ReadmeNamesOnlyOptions) {
  const std::set<std::string> table = ProgramOptions();
  const std::set<std::string> readme = TableOptions(kSourceTree / "README.md", "## Options most people use");
  ASSERT_GE(readme.size(), 5u) << "no table of options under \"## Options most people use\" in the README";
  for (const std::string& name : readme) EXPECT_TRUE(table.count(name)) << "the README gives " << name << ", no option";
  EXPECT_NE(ReadPage(kSourceTree / "README.md").find("](docs/options.md#options)"), std::string::npos)
      << "the README does not link to the whole table";
}

// The statuses a page's table under `section` gives in its first column
// ("2, 3, 4" is three).
std::set<int> TableStatuses(const fs::path& page, const std::string& section) {
  std::ifstream text(page);
  std::set<int> statuses;
  const std::regex number("\\b([0-9]+)\\b");
  bool inSection = false;
  for (std::string line; std::getline(text, line);) {
    if (line.rfind("## ", 0) == 0) inSection = line == section;
    if (!inSection || line.rfind("| ", 0) != 0) continue;
    const std::string cell = line.substr(1, line.find('|', 1) - 1);
    for (std::sregex_iterator it(cell.begin(), cell.end(), number), end; it != end; ++it)
      statuses.insert(std::stoi(it->str(1)));
  }
  return statuses;
}

// The manual page's statuses: each `.B` line after a `.TP` in EXIT STATUS.
std::set<int> ManualStatuses(const fs::path& page) {
  std::ifstream text(page);
  std::set<int> statuses;
  bool inSection = false, afterTp = false;
  const std::regex number("\\b([0-9]+)\\b");
  for (std::string line; std::getline(text, line);) {
    if (line.rfind(".SH ", 0) == 0) inSection = line == ".SH EXIT STATUS";
    if (inSection && afterTp && line.rfind(".B ", 0) == 0) {
      for (std::sregex_iterator it(line.begin(), line.end(), number), end; it != end; ++it)
        statuses.insert(std::stoi(it->str(1)));
    }
    afterTp = line == ".TP";
  }
  return statuses;
}

// Every status the program ends with is in the README's short table, in the
// whole one and in the manual page alike.
TEST(ExitStatuses, ReadmeAndManualListEveryStatusTheWholeTableDoes) {
  const std::set<int> whole = TableStatuses(kSourceTree / "docs" / "options.md", "## Exit statuses");
  const std::set<int> expected = {0, 1, 2, 3, 4, 5, 6, 30, 64, 70, 74, 100, 129, 130, 143, 203};
  EXPECT_EQ(whole, expected) << "docs/options.md";
  EXPECT_EQ(TableStatuses(kSourceTree / "README.md", "## Exit statuses"), whole) << "the README";
  EXPECT_EQ(ManualStatuses(kSourceTree / "dist" / "tessarine.6.in"), whole) << "the manual page";
}

}  // namespace
}  // namespace platform
