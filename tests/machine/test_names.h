// Names for parameterised tests that read well and stay the same from run to
// run: made from the case's or the device's own name, never its bytes.
#pragma once
#include <cctype>
#include <string>
#include <string_view>

namespace testing_support {

// `name` with every character GoogleTest does not take in a name made '_'.
inline std::string TestName(std::string_view name) {
  std::string out;
  for (char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

}  // namespace testing_support
