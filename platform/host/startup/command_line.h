// The program's options as the user types them.
#pragma once
#include <optional>
#include <string>

#include "platform/host/options.h"

namespace platform {

// Parses argv; on a mistake returns nothing and sets `error`.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error);
std::string UsageText();

}  // namespace platform
