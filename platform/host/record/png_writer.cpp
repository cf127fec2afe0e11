#include "platform/host/record/png_writer.h"

#include <libdeflate.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/host/picture/text_render.h"

namespace platform {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kColourTypeRgb = 2;
constexpr uint8_t kColourTypePalette = 3;

void AppendBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// A chunk: its length, its type and data, and the CRC-32 of type and data.
void AppendChunk(std::vector<uint8_t>& out, const char (&type)[5], const uint8_t* data, size_t size) {
  AppendBigEndian(out, static_cast<uint32_t>(size));
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  if (size > 0) out.insert(out.end(), data, data + size);
  AppendBigEndian(out, libdeflate_crc32(0, out.data() + typeAt, 4 + size));
}

// One compressor per encoding thread, made once: fast deflate (level 1), so
// that the capture keeps up with the show.
libdeflate_compressor* Compressor() {
  struct Free {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
  };
  thread_local const std::unique_ptr<libdeflate_compressor, Free> compressor(libdeflate_alloc_compressor(1));
  return compressor.get();
}

// Shared by both kinds: rows without filters (each row's filter byte is 0),
// one zlib stream in one IDAT chunk; the bytes depend on nothing but the
// picture.
std::vector<uint8_t> Encode(const uint8_t* rows, int width, int height, uint8_t colourType, int bytesPerPixel,
                            const Palette8* palette) {
  libdeflate_compressor* compressor = Compressor();
  if (compressor == nullptr || width <= 0 || height <= 0) return {};
  const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;
  std::vector<uint8_t> raw((rowBytes + 1) * height);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = raw.data() + (rowBytes + 1) * y;
    row[0] = 0;
    std::memcpy(row + 1, rows + rowBytes * y, rowBytes);
  }
  std::vector<uint8_t> packed(libdeflate_zlib_compress_bound(compressor, raw.size()));
  packed.resize(libdeflate_zlib_compress(compressor, raw.data(), raw.size(), packed.data(), packed.size()));
  if (packed.empty()) return {};

  std::vector<uint8_t> out(std::begin(kSignature), std::end(kSignature));
  std::vector<uint8_t> header;
  AppendBigEndian(header, static_cast<uint32_t>(width));
  AppendBigEndian(header, static_cast<uint32_t>(height));
  // 8 bits per sample, deflate, adaptive filtering (method 0), no interlace.
  header.insert(header.end(), {8, colourType, 0, 0, 0});
  AppendChunk(out, "IHDR", header.data(), header.size());
  if (palette != nullptr) {
    uint8_t colours[256 * 3];
    for (int i = 0; i < 256; ++i) {
      colours[3 * i] = (*palette)[i].red;
      colours[3 * i + 1] = (*palette)[i].green;
      colours[3 * i + 2] = (*palette)[i].blue;
    }
    AppendChunk(out, "PLTE", colours, sizeof colours);
  }
  AppendChunk(out, "IDAT", packed.data(), packed.size());
  AppendChunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace

std::vector<uint8_t> EncodeIndexedPng(const uint8_t* pixels, int width, int height, const Palette8& palette) {
  return Encode(pixels, width, height, kColourTypePalette, 1, &palette);
}

std::vector<uint8_t> EncodeRgbPng(const uint8_t* rgb, int width, int height) {
  return Encode(rgb, width, height, kColourTypeRgb, 3, nullptr);
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  int error = errno;
  const bool closed = std::fclose(f) == 0;
  if (written && closed) return true;
  if (written) error = errno;
  // Half a file is no picture: nothing is left under its name.
  std::remove(path.c_str());
  errno = error;
  return false;
}

}  // namespace platform

namespace platform {

std::vector<uint8_t> EncodePicturePng(const Picture& picture) {
  if (picture.mode == kModeGraphics)
    return EncodeIndexedPng(picture.pixels.data(), kGraphicsWidth, kGraphicsHeight, WidenPalette(picture.colours));
  std::vector<uint8_t> rgb(size_t(kTextPixelWidth) * kTextPixelHeight * 3);
  RenderTextScreen(picture.cells, rgb.data());
  return EncodeRgbPng(rgb.data(), kTextPixelWidth, kTextPixelHeight);
}

}  // namespace platform
