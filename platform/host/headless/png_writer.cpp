/*
 * Encodes a picture into PNG bytes in memory with libpng and, as a separate step, writes bytes to
 * a file. Both kinds of picture share one routine and differ only in colour type, bytes per pixel
 * and palette. Failure shows in the result: an empty vector from encoding, false from writing.
 */
#include "platform/host/headless/png_writer.h"

#include <png.h>

#include <cstdio>

namespace platform {
namespace {

void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// Shared by both kinds: fast deflate without row filters keeps the capture
// quick; the output depends on nothing but the picture.
std::vector<uint8_t> Encode(const uint8_t* rows, int width, int height, int colourType, int bytesPerPixel,
                            const Palette8* palette) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports an error by jumping back here with a nonzero value, so a failure in the calls
  // below also ends in this cleanup and the empty result.
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, AppendToVector, NoFlush);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, width, height, 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  if (palette != nullptr) {
    png_color colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = {(*palette)[i].red, (*palette)[i].green, (*palette)[i].blue};
    png_set_PLTE(png, info, colours, 256);
  }
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    // Rows are packed without padding: row 1 of a 320-pixel indexed picture starts at byte 320, of
    // a 720-pixel RGB one at byte 2160.
    png_write_row(png, const_cast<png_bytep>(rows + static_cast<size_t>(y) * width * bytesPerPixel));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace

std::vector<uint8_t> EncodeIndexedPng(const uint8_t* pixels, int width, int height, const Palette8& palette) {
  return Encode(pixels, width, height, PNG_COLOR_TYPE_PALETTE, 1, &palette);
}

std::vector<uint8_t> EncodeRgbPng(const uint8_t* rgb, int width, int height) {
  return Encode(rgb, width, height, PNG_COLOR_TYPE_RGB, 3, nullptr);
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed after a short write too; it also flushes, so its
  // own failure counts.
  return std::fclose(f) == 0 && ok;
}

}  // namespace platform
