// The documentation's lists of the show's parts and of the sound devices
// against the program's tables, as its options are held to the option
// table: a list that names two parts or more is the show's whole list, in
// its order (or its effects, the parts between the first and the last); a
// list that names two devices or more is the device table's (after `auto`,
// where it stands for the automatic detection). The README and the pages of
// docs/ are read as written, the manual page as groff sets it from the build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/show_tables.h"

namespace {

namespace fs = std::filesystem;
using testing_support::DeviceNames;
using testing_support::Listed;
using testing_support::PartNames;
using testing_support::ReadWholeFile;

const fs::path kSourceTree = fs::path(TESSARINE_ASSETS).parent_path();

// Names as the documentation writes them: a lower-case word, digits and
// inner hyphens allowed ("blaster-16").
bool IsName(const std::string& word) {
  if (word.empty() || !std::islower(static_cast<unsigned char>(word[0])) || word.back() == '-') return false;
  for (const char c : word)
    if (!std::islower(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)) && c != '-')
      return false;
  return true;
}

// What may stand between two names of one list: ", ", " and ", " or ",
// ", and ", ", or ", line breaks and indents included.
bool JoinsTwoNames(const std::string& gap) {
  static const std::regex joint(R"(,\s+((and|or)\s+)?|\s+(and|or)\s+)");
  return std::regex_match(gap, joint);
}

struct NameList {
  std::vector<std::string> names;
  int line;  // where it begins, from 1
};

int LineAt(const std::string& text, size_t at) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

// A word and where it stands in the text.
struct Word {
  std::string text;
  size_t begin, end;
};

// Consecutive words joined as a list's names are, as lists of two or more.
std::vector<NameList> Runs(const std::string& text, const std::vector<Word>& words) {
  std::vector<NameList> lists;
  for (size_t i = 0; i < words.size();) {
    size_t j = i + 1;
    while (j < words.size() && JoinsTwoNames(text.substr(words[j - 1].end, words[j].begin - words[j - 1].end))) ++j;
    if (j - i >= 2) {
      NameList list{{}, LineAt(text, words[i].begin)};
      for (size_t k = i; k < j; ++k) list.names.push_back(words[k].text);
      lists.push_back(list);
    }
    i = j;
  }
  return lists;
}

// `text` with its fenced code blocks blanked, its lines kept.
std::string WithoutFences(const std::string& text) {
  std::string out = text;
  bool fenced = false;
  for (size_t at = 0; at < out.size();) {
    const size_t end = std::min(out.find('\n', at), out.size());
    const size_t first = out.find_first_not_of(' ', at);
    const bool fence = first < end && out.compare(first, 3, "```") == 0;
    if (fence) fenced = !fenced;
    if (fence || fenced) std::fill(out.begin() + static_cast<long>(at), out.begin() + static_cast<long>(end), ' ');
    at = end + 1;
  }
  return out;
}

// Markdown: each name in its own code span (`a`, `b` and `c`), or all of
// them in one, apart by spaces (`a b c`); a span may run over a line's end.
std::vector<NameList> MarkdownLists(const std::string& page) {
  const std::string text = WithoutFences(page);
  std::vector<Word> spans;
  std::vector<NameList> lists;
  for (size_t open = text.find('`'); open != std::string::npos; open = text.find('`', open)) {
    const size_t close = text.find('`', open + 1);
    if (close == std::string::npos) break;
    std::vector<std::string> words;
    std::istringstream content(text.substr(open + 1, close - open - 1));
    for (std::string word; content >> word;) words.push_back(word);
    if (words.size() == 1 && IsName(words[0])) {
      spans.push_back({words[0], open, close + 1});
    } else if (words.size() >= 2 && std::all_of(words.begin(), words.end(), IsName)) {
      lists.push_back({words, LineAt(text, open)});
    }
    open = close + 1;
  }
  for (NameList& list : Runs(text, spans)) lists.push_back(list);
  return lists;
}

// Plain text, as groff sets the manual page: a, b and c.
std::vector<NameList> PlainLists(const std::string& text) {
  const auto inWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
  std::vector<Word> words;
  for (size_t at = 0; at < text.size();) {
    if (!inWord(text[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < text.size() && inWord(text[end])) ++end;
    const std::string word = text.substr(at, end - at);
    if (IsName(word)) words.push_back({word, at, end});
    at = end;
  }
  return Runs(text, words);
}

// What the lists get wrong, one line each ("README.md:135: ..."); how many
// lists of parts and of devices there are.
struct Reading {
  std::vector<std::string> faults;
  int partLists = 0, deviceLists = 0;
};

int Named(const std::vector<std::string>& names, const std::vector<std::string>& of) {
  int count = 0;
  for (const std::string& name : names) count += std::find(of.begin(), of.end(), name) != of.end();
  return count;
}

Reading CheckLists(const std::string& page, const std::vector<NameList>& lists, const std::vector<std::string>& parts,
                   const std::vector<std::string>& devices) {
  const std::vector<std::string> effects(parts.begin() + (parts.size() > 2), parts.end() - (parts.size() > 2));
  std::vector<std::string> choices = {std::string(platform::kAutomaticDetection)};
  choices.insert(choices.end(), devices.begin(), devices.end());
  Reading reading;
  for (const NameList& list : lists) {
    const std::string where = page + ":" + std::to_string(list.line) + ": ";
    if (Named(list.names, parts) >= 2) {
      ++reading.partLists;
      if (list.names != parts && list.names != effects)
        reading.faults.push_back(where + Listed(list.names) + " is neither the show's parts (" + Listed(parts) +
                                 ") nor its effects (" + Listed(effects) + ")");
    }
    if (Named(list.names, devices) >= 2) {
      ++reading.deviceLists;
      if (list.names != devices && list.names != choices)
        reading.faults.push_back(where + Listed(list.names) + " is not the sound devices (" + Listed(devices) + ")");
    }
  }
  return reading;
}

// The check on small pages, each with one fault or none, against small tables.
TEST(DocLists, CheckFindsEachWrongList) {
  const std::vector<std::string> parts = {"intro", "red", "green", "blue", "end"};
  const std::vector<std::string> devices = {"none", "beeper", "card-2"};
  const struct {
    const char* text;
    bool markdown;
    int faults, partLists, deviceLists;
  } cases[] = {
      {"The parts `intro`, `red`, `green`,\n`blue` and `end`.", true, 0, 1, 0},
      {"`effect` is one of `red green\n  blue`.", true, 0, 1, 0},
      {"(`auto`, `none`, `beeper`, `card-2`) or (`none`, `beeper` or `card-2`)", true, 0, 0, 2},
      {"parts `intro`, `red`, `green`, `end`", true, 1, 1, 0},
      {"parts `intro`, `green`, `red`, `blue`, `end`", true, 1, 1, 0},
      {"parts `intro`, `red`, `green`, `blue`, `end`, `credits`", true, 1, 1, 0},
      {"parts `intro`, `red`, `grene`, `blue`, `end`", true, 1, 1, 0},
      {"devices `none`, `card-2`", true, 1, 0, 1},
      {"`red blue`", true, 1, 1, 0},
      // One name in passing is no list; nor are names apart by other words.
      {"from `red` to `blue`; `red`: the first", true, 0, 0, 0},
      {"```sh\nx `red`, `blue`\n```\n", true, 0, 0, 0},
      {"`tessarine --from red --to blue`", true, 0, 0, 0},
      {"take (intro, red, green, blue, end) or\nnone, beeper, card-2.", false, 0, 1, 1},
      {"take (intro, red, blue, end)", false, 1, 1, 0},
      {"the --from red, blue cannot", false, 1, 1, 0},
      {"the red-blue band, the green one", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const std::string text = c.text;
    const Reading reading = CheckLists("page", c.markdown ? MarkdownLists(text) : PlainLists(text), parts, devices);
    EXPECT_EQ(static_cast<int>(reading.faults.size()), c.faults) << c.text << "\n"
                                                                 << testing::PrintToString(reading.faults);
    EXPECT_EQ(reading.partLists, c.partLists) << c.text;
    EXPECT_EQ(reading.deviceLists, c.deviceLists) << c.text;
  }
}

// Every list of parts and of devices in the README, HACKING.md, the pages of
// docs/ and the Windows zip's README is the table's; the pages that list
// them still do.
TEST(DocLists, PagesListThePartsAndDevicesOfTheTables) {
  const std::vector<std::string> parts = PartNames(), devices = DeviceNames();
  std::vector<fs::path> pages = {kSourceTree / "README.md", kSourceTree / "HACKING.md",
                                 kSourceTree / "dist" / "windows-README.txt"};
  for (const fs::directory_entry& entry : fs::directory_iterator(kSourceTree / "docs"))
    if (entry.path().extension() == ".md") pages.push_back(entry.path());
  std::map<std::string, Reading> read;
  for (const fs::path& page : pages) {
    const std::string name = fs::relative(page, kSourceTree).generic_string();
    const std::string text = ReadWholeFile(page);
    ASSERT_FALSE(text.empty()) << name;
    read[name] = CheckLists(name, page.extension() == ".md" ? MarkdownLists(text) : PlainLists(text), parts, devices);
    for (const std::string& fault : read[name].faults) ADD_FAILURE() << fault;
  }
  EXPECT_GE(read["README.md"].partLists, 1) << "the README lists the parts --from takes";
  EXPECT_GE(read["README.md"].deviceLists, 1) << "the README lists the devices --device takes";
  EXPECT_GE(read["docs/options.md"].partLists, 1);
  EXPECT_GE(read["docs/options.md"].deviceLists, 1);
  EXPECT_GE(read["docs/capture.md"].partLists, 1) << "docs/capture.md lists the effects of frames.csv";
  EXPECT_GE(read["docs/web.md"].deviceLists, 1);
}

// The manual page as the build fills it in and groff sets it, every line
// one paragraph: --from's and the parts' paragraph list the show's parts,
// --device's the devices.
TEST(DocLists, ManualPageListsThePartsAndDevicesOfTheTables) {
  const fs::path page = fs::path(TESSARINE_BUILD_DIR) / "dist" / "tessarine.6";
  ASSERT_TRUE(fs::exists(page)) << page << " is not built";
  const fs::path dir = testing_support::MakeTempDir("manual-lists");
  const fs::path text = dir / "tessarine.txt";
  const std::string command = "groff -man -Tascii -rLL=5000n -P-cbou " + testing_support::Quoted(page.string()) +
                              " > " + testing_support::Quoted(text.string());
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const Reading reading = CheckLists("tessarine.6", PlainLists(ReadWholeFile(text)), PartNames(), DeviceNames());
  for (const std::string& fault : reading.faults) ADD_FAILURE() << fault;
  EXPECT_EQ(reading.partLists, 2) << "--from's paragraph and the parts' own";
  EXPECT_GE(reading.deviceLists, 1) << "--device's paragraph";
  fs::remove_all(dir);
}

}  // namespace
