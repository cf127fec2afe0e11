// How a picture is scaled to its area (scaler.h draws it): the mode and
// whether the CRT look goes on top, as the command line and the page name them.
#pragma once
#include <optional>
#include <string_view>

namespace platform {

enum class ScaleMode { Sharp, Integer, Nearest };

struct ScaleSettings {
  ScaleMode mode = ScaleMode::Sharp;
  bool crt = false;
  bool operator==(const ScaleSettings&) const = default;
};

// "sharp", "integer", "nearest".
std::optional<ScaleMode> ScaleModeNamed(std::string_view name);
const char* ScaleModeName(ScaleMode mode);

}  // namespace platform
