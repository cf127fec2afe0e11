/*
 * Two checks in turn decide whether a file may be loaded: its layout first, then libopenmpt's look
 * at its header. The first that fails gives the reason.
 */
#include "platform/host/sound/module_loading.h"

#include <libopenmpt/libopenmpt.hpp>

#include "platform/machine/sound/module_layout.h"

namespace platform::sound {

bool CheckModuleFile(const uint8_t* data, size_t size, std::string& error) {
  if (!CheckModuleLayout(data, size, error)) return false;
  // The whole file is given, so a wish for more data means it is too short.
  switch (openmpt::probe_file_header(openmpt::probe_file_header_flags_default2, data, size, size)) {
    case openmpt::probe_file_header_result_success: return true;
    case openmpt::probe_file_header_result_wantmoredata:
      error = "the file is too short for a module (" + std::to_string(size) + " bytes)";
      return false;
    default: error = "the file is not a module"; return false;
  }
}

}  // namespace platform::sound
