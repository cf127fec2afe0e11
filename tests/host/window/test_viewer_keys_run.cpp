// The viewer's keys where people read them, against their table: the README's
// table of keys and the built manual page's list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/window/viewer_keys.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == text.npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, by)) parts.push_back(part);
  return parts;
}

// The keys a cell names: "`P` or `Pause`", "F, F11, Alt+Enter", "<kbd>S</kbd>".
std::set<std::string> KeysOfCell(std::string cell) {
  for (const std::string_view mark : {"<kbd>", "</kbd>", "`"}) {
    for (size_t at; (at = cell.find(mark)) != std::string::npos;) cell.erase(at, mark.size());
  }
  for (const std::string_view word : {" or ", " / "}) {
    for (size_t at; (at = cell.find(word)) != std::string::npos;) cell.replace(at, word.size(), 1, ',');
  }
  std::set<std::string> keys;
  for (const std::string& part : Split(cell, ','))
    if (const std::string key = Trimmed(part); !key.empty()) keys.insert(key);
  return keys;
}

std::set<std::string> KeysOf(const std::array<std::string_view, 4>& names) {
  std::set<std::string> keys;
  for (const std::string_view name : names)
    if (!name.empty()) keys.insert(std::string(name));
  return keys;
}

std::string Listed(const std::set<std::string>& keys) {
  std::string out;
  for (const std::string& key : keys) out += (out.empty() ? "" : ", ") + key;
  return out;
}

// The README's table between its two marks: `| key | window | page |`, a row
// for each action with the window's keys and the page's, as the table has
// them (the first column says what they do in the README's own words). Rows
// that name none of the viewer's keys are the show's own (its menus, its end
// screen) and stand as they are.
TEST(ViewerKeysDocs, TheReadmesTableIsTheTable) {
  const std::string readme = ReadText(fs::path(TESSARINE_ASSETS).parent_path() / "README.md");
  const size_t begin = readme.find("<!-- viewer keys -->");
  const size_t end = readme.find("<!-- /viewer keys -->");
  ASSERT_NE(begin, std::string::npos) << "no <!-- viewer keys --> line in the README";
  ASSERT_NE(end, std::string::npos) << "no <!-- /viewer keys --> line in the README";
  ASSERT_LT(begin, end);
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Split(readme.substr(begin, end - begin), '\n')) {
    const std::string row = Trimmed(line);
    if (row.empty() || row[0] != '|') continue;
    std::vector<std::string> cells = Split(row.substr(1, row.size() - (row.back() == '|' ? 2 : 1)), '|');
    for (std::string& cell : cells) cell = Trimmed(cell);
    rows.push_back(cells);
  }
  ASSERT_GE(rows.size(), 2u) << "no table between the marks";
  EXPECT_EQ(rows[0], (std::vector<std::string>{"key", "window", "page"}));
  rows.erase(rows.begin(), rows.begin() + 2);  // the heading and its rule

  std::set<std::string> viewerKeys;
  for (const ViewerKeyRow& row : ViewerKeyRows()) {
    viewerKeys.merge(KeysOf(row.window));
    viewerKeys.merge(KeysOf(row.page));
  }
  const auto namesAViewerKey = [&](const std::vector<std::string>& cells) {
    for (size_t i = 1; i < cells.size(); ++i)
      for (const std::string& key : KeysOfCell(cells[i]))
        if (viewerKeys.count(key)) return true;
    return false;
  };
  std::vector<bool> matched(rows.size(), false);
  for (const ViewerKeyRow& row : ViewerKeyRows()) {
    const std::set<std::string> window = KeysOf(row.window), page = KeysOf(row.page);
    bool found = false;
    for (size_t i = 0; i < rows.size() && !found; ++i) {
      if (matched[i] || rows[i].size() != 3) continue;
      if (KeysOfCell(rows[i][1]) == window && KeysOfCell(rows[i][2]) == page) found = matched[i] = true;
    }
    EXPECT_TRUE(found) << "the README has no row for " << row.name << " with " << Listed(window)
                       << " in the window and " << Listed(page) << " in the page";
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string line;
    for (const std::string& cell : rows[i]) line += "| " + cell + " ";
    EXPECT_TRUE(matched[i] || !namesAViewerKey(rows[i])) << "the README's row is none of the table's: " << line << "|";
    if (rows[i].size() == 3) {
      EXPECT_FALSE(rows[i][0].empty()) << line;
    }
  }
}

// The manual page's KEYS section lists the window's keys of every row, in the
// table's order, each with what it does.
TEST(ViewerKeysDocs, TheManualListsTheWindowsKeys) {
  const std::string manual = ReadText(fs::path(TESSARINE_BUILD_DIR) / "dist" / "tessarine.6");
  const size_t begin = manual.find("\n.SH KEYS\n");
  ASSERT_NE(begin, std::string::npos) << "no KEYS section in the built manual page";
  const size_t end = manual.find("\n.SH ", begin + 1);
  const std::vector<std::string> lines = Split(manual.substr(begin, end - begin), '\n');
  std::vector<std::string> tags, texts;
  for (size_t i = 0; i + 2 < lines.size(); ++i) {
    if (lines[i] != ".TP" || !lines[i + 1].starts_with(".B ")) continue;
    std::string tag = lines[i + 1].substr(3);
    for (size_t at; (at = tag.find("\\-")) != std::string::npos;) tag.erase(at, 1);
    tags.push_back(tag);
    texts.push_back(lines[i + 2]);
  }
  ASSERT_EQ(tags.size(), ViewerKeyRows().size());
  for (size_t i = 0; i < tags.size(); ++i) {
    const ViewerKeyRow& row = ViewerKeyRows()[i];
    std::string keys;
    for (const std::string_view key : row.window)
      if (!key.empty()) keys += (keys.empty() ? "" : ", ") + std::string(key);
    EXPECT_EQ(tags[i], keys) << row.name;
    // What it does begins the paragraph, its first letter made a capital.
    EXPECT_EQ(texts[i].substr(1, row.does.size() - 1), row.does.substr(1)) << row.name << ": " << texts[i];
  }
}

}  // namespace
}  // namespace platform
