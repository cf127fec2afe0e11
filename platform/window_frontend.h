// The window front-end: the machine's picture in a resizable 4:3 window.
#pragma once
#include <memory>

#include "platform/frontend.h"
#include "platform/program.h"

namespace platform {

// Opens the window; on failure returns nothing and says why in `error`.
std::unique_ptr<FrontEnd> MakeWindowFrontEnd(const Options& options, std::string& error);

}  // namespace platform
