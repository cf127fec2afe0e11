// Writes the page's module of the show's parts and the device menu's
// entries, from the program's own tables (kShow in sequence/demo.cpp,
// kDeviceTable in platform/machine/sound/devices.h); scripts/build-web puts
// it beside the page's other files, and web/start_link.js imports it.
//
//   make_page_tables OUT
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/host/startup/device_answer.h"
#include "platform/machine/show_marker.h"
#include "platform/machine/sound/devices.h"
#include "sequence/demo.h"

namespace {

// 'name', as a JavaScript string.
std::string Quoted(std::string_view name) {
  std::string out = "'";
  for (const char c : name) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string Module() {
  std::string devices = Quoted(platform::kAutomaticDetection);
  for (const platform::sound::DeviceRow& row : platform::sound::DeviceTable()) devices += ", " + Quoted(row.name);
  std::string parts;
  for (const platform::ShowPart& part : DemoParts()) parts += (parts.empty() ? "" : ", ") + Quoted(part.name);
  return "// Written by the build (tools/make_page_tables.cpp) from the program's tables.\n"
         "// The device menu's entries by their digits (the first is 1), named as --device names them.\n"
         "export const kDevices = [" +
         devices +
         "]\n"
         "// The show's parts in their order, named as --from names them.\n"
         "export const kParts = [" +
         parts + "]\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_page_tables OUT\n", stderr);
    return 64;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << Module();
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_page_tables: cannot write %s\n", argv[1]);
    return 74;
  }
  return 0;
}
