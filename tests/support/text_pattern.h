// Regular expressions over a program's output, compiled in one file of their
// own: <regex>'s templates cost each file that uses them seconds to build.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// The first match of the ECMAScript `pattern` in `text`: the whole match,
// then each group in order; none when the pattern does not occur.
std::optional<std::vector<std::string>> SearchPattern(const std::string& text, const std::string& pattern);

}  // namespace testing_support
