#include "text_pattern.h"

#include <regex>

namespace testing_support {

std::optional<std::vector<std::string>> SearchPattern(const std::string& text, const std::string& pattern) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern))) return std::nullopt;
  std::vector<std::string> groups;
  for (const auto& group : match) groups.push_back(group.str());
  return groups;
}

}  // namespace testing_support
