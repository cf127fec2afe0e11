#include "capture_digest.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "digest.h"
#include "platform/os/system.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

std::string WholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Adds what a PNG file shows: its size and colour type, its rows as decoded,
// and its palette if it has one. False if the file cannot be decoded.
bool AddDecodedPng(const fs::path& path, Digest& digest) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::os::OpenStream(platform::os::Utf8(path), "rb"),
                                                             std::fclose);
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  std::vector<uint8_t> pixels;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  const png_uint_32 shape[] = {png_get_image_width(png, info), png_get_image_height(png, info),
                               png_get_bit_depth(png, info), png_get_color_type(png, info)};
  digest.Add(shape, sizeof shape);
  const size_t rowBytes = png_get_rowbytes(png, info);
  pixels.resize(rowBytes * shape[1]);
  rows.resize(shape[1]);
  for (png_uint_32 y = 0; y < shape[1]; ++y) rows[y] = pixels.data() + y * rowBytes;
  png_read_image(png, rows.data());
  digest.Add(pixels.data(), pixels.size());
  png_colorp palette = nullptr;
  int colours = 0;
  if (png_get_PLTE(png, info, &palette, &colours) != 0) digest.Add(palette, sizeof(png_color) * colours);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

std::string CaptureDigest(const fs::path& dir, std::vector<std::string>& undecodable) {
  Digest digest;
  std::istringstream csv(WholeFile(dir / "frames.csv"));
  std::set<std::string> decoded;
  std::string line;
  size_t rows = 0;
  while (std::getline(csv, line)) {
    digest.Add(line + "\n");
    const std::string file = line.substr(line.rfind(',') + 1);
    if (rows++ == 0 || !decoded.insert(file).second) continue;  // the header; a picture seen before
    if (!AddDecodedPng(dir / file, digest)) undecodable.push_back(file);
    const fs::path text = (dir / file).replace_extension(".txt");
    if (fs::exists(text)) digest.Add(WholeFile(text));
  }
  return "rows " + std::to_string(rows - 1) + "\npictures " + std::to_string(decoded.size()) + "\ndigest " +
         digest.Hex() + "\n";
}

}  // namespace testing_support
