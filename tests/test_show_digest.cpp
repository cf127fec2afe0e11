// The whole show's capture, reduced to one digest that must not move: every
// row of frames.csv, every picture decoded (pixels and palette) and every
// text screen's rows. Speed work must leave every picture as it was.
//
// When a change of the show's pictures is intended: check the new pictures,
// then put the text this test prints as "actual" into
// tests/reference/show_digest.txt.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "digest.h"
#include "program_runner.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Digest;
using testing_support::ReadWholeFile;

// Adds what a PNG file shows: its size and colour type, its rows as decoded,
// and its palette if it has one. False if the file cannot be decoded.
bool AddDecodedPng(const fs::path& path, Digest& digest) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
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

// Digest of a capture folder, as the text kept in the reference file.
std::string CaptureDigest(const fs::path& dir) {
  Digest digest;
  std::istringstream csv(ReadWholeFile(dir / "frames.csv"));
  std::set<std::string> decoded;
  std::string line;
  size_t rows = 0;
  while (std::getline(csv, line)) {
    digest.Add(line + "\n");
    const std::string file = line.substr(line.rfind(',') + 1);
    if (rows++ == 0 || !decoded.insert(file).second) continue;  // the header; a picture seen before
    EXPECT_TRUE(AddDecodedPng(dir / file, digest)) << file;
    const fs::path text = (dir / file).replace_extension(".txt");
    if (fs::exists(text)) digest.Add(ReadWholeFile(text));
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest.Value()));
  return "rows " + std::to_string(rows - 1) + "\npictures " + std::to_string(decoded.size()) + "\ndigest " + hex +
         "\n";
}

TEST(ShowDigest, WholeCaptureIsUnchanged) {
  const fs::path dir = testing_support::MakeTempDir("digest");
  // The module present, "2" in the player's menu (no sound), Enter at the end.
  const testing_support::ProgramRun run = testing_support::RunTessarine(
      {"--headless", "--data", TESSARINE_ASSETS, "--keys", "2,Enter", "--capture", (dir / "capture").string()});
  ASSERT_EQ(run.status, 0) << run.err;

  const std::string expected = ReadWholeFile(fs::path(__FILE__).parent_path() / "reference" / "show_digest.txt");
  EXPECT_EQ(CaptureDigest(dir / "capture"), expected);
  fs::remove_all(dir);
}

}  // namespace
