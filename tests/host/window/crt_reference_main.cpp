// Writes the CRT shader's cases (crt_test_support.h) as the processor's
// scaler draws them, for the page's test to hold its WebGL2 view against:
//   crt_reference DIR
// DIR/cases.json holds the tolerance and lists each case: the picture's
// size, the output's, where the picture goes in it and the shader's mode; DIR/NAME.source.rgba is the
// picture at its own size (RGBA, as the page has it), DIR/NAME.expected.rgb
// the whole output (RGB, bars included).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "crt_test_support.h"
#include "platform/host/picture/scaler.h"
#include "platform/host/window/window_layout.h"

namespace {

using namespace platform;

bool Write(const std::filesystem::path& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), std::streamsize(size));
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: crt_reference DIR\n", stderr);
    return 64;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  char head[160];
  std::snprintf(head, sizeof head, "{\"maxLevelDifference\": %d, \"maxDifferingShare\": %g, \"cases\": [\n",
                testing_support::kCrtMaxLevelDifference, testing_support::kCrtMaxDifferingShare);
  std::string json = head;
  bool first = true;
  bool ok = true;
  for (const testing_support::CrtCase& c : testing_support::kCrtCases) {
    const Picture picture = c.text ? testing_support::CrtTextPicture() : testing_support::CrtGraphicsPicture();
    const PictureSize size = NativeSize(picture);
    std::vector<Rgb8> own(size_t(size.width) * size.height);
    Scaler({ScaleMode::Nearest, false})
        .Draw(
            picture, [](Rgb8 p) { return p; }, own.data(), size.width * 3, size.width, size.height);
    std::vector<uint8_t> source;
    for (const Rgb8 p : own) source.insert(source.end(), {p.red, p.green, p.blue, 255});
    std::vector<Rgb8> expected(size_t(c.width) * c.height, Rgb8{0, 0, 0});
    const PictureArea area = PictureAreaFor(c.mode, c.width, c.height);
    Scaler({c.mode, true})
        .Draw(
            picture, [](Rgb8 p) { return p; }, expected.data() + size_t(area.y) * c.width + area.x, c.width * 3,
            area.width, area.height);
    const ScaledRect place = PlacePicture(c.mode, size.width, size.height, area.width, area.height);
    ok = ok && Write(folder / (std::string(c.name) + ".source.rgba"), source.data(), source.size()) &&
         Write(folder / (std::string(c.name) + ".expected.rgb"), expected.data(), expected.size() * 3);
    char entry[512];
    std::snprintf(entry, sizeof entry,
                  "  {\"name\": \"%s\", \"sourceWidth\": %d, \"sourceHeight\": %d, \"width\": %d, \"height\": %d, "
                  "\"mode\": \"%s\", \"place\": {\"x\": %d, \"y\": %d, \"width\": %d, \"height\": %d}}",
                  c.name, size.width, size.height, c.width, c.height, c.mode == ScaleMode::Sharp ? "sharp" : "nearest",
                  area.x + place.x, area.y + place.y, place.width, place.height);
    if (!first) json += ",\n";
    first = false;
    json += entry;
  }
  json += "\n]}\n";
  ok = ok && Write(folder / "cases.json", json.data(), json.size());
  if (!ok) {
    std::fprintf(stderr, "crt_reference: cannot write into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
