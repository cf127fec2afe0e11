// Windows' rule for the names of files and folders, as plain text so that
// every build (and its tests) has it; only the Windows build applies it.
#include <string>
#include <string_view>

#include "platform/os/system.h"

namespace platform::os {
namespace {

constexpr std::string_view kForbidden = "<>:\"|?*";

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The device a part names, or empty: Windows takes the letters before the
// first dot, less trailing spaces, whatever the case and the extension.
std::string DeviceOf(std::string_view part) {
  std::string base(part.substr(0, part.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = Upper(c);
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" || base == "CONOUT$")
    return base;
  if (!base.starts_with("COM") && !base.starts_with("LPT")) return {};
  const std::string_view number = std::string_view(base).substr(3);
  // 1 to 9, and the superscript one, two and three (UTF-8), which Windows
  // takes as the same ports.
  if ((number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" || number == "\xC2\xB2" ||
      number == "\xC2\xB3")
    return base;
  return {};
}

std::string ProblemOfPart(std::string_view part) {
  const std::string quoted = std::string(1, '"').append(part).append(1, '"');
  for (const char c : part) {
    if (static_cast<unsigned char>(c) < 0x20)
      return quoted + " holds a control character, which Windows does not allow in a name";
    if (kForbidden.find(c) != std::string_view::npos)
      return quoted + " holds \"" + std::string(1, c) + "\", which Windows does not allow in a name";
  }
  const std::string device = DeviceOf(part);
  if (!device.empty()) return quoted + " is reserved on Windows for the device " + device;
  return {};
}

}  // namespace

std::string WindowsNameProblem(const std::string& path) {
  std::string_view rest = path;
  // The long-path prefix \\?\ asks for the name as it stands.
  if (rest.size() >= 4 && IsSeparator(rest[0]) && IsSeparator(rest[1]) && rest[2] == '?' && IsSeparator(rest[3]))
    rest.remove_prefix(4);
  // A drive's letter and colon.
  if (rest.size() >= 2 && Upper(rest[0]) >= 'A' && Upper(rest[0]) <= 'Z' && rest[1] == ':') rest.remove_prefix(2);
  while (!rest.empty()) {
    size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::string problem = ProblemOfPart(rest.substr(0, end));
    if (!problem.empty()) return problem;
    rest.remove_prefix(end == rest.size() ? end : end + 1);
  }
  return {};
}

}  // namespace platform::os
