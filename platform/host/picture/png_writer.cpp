#include "platform/host/picture/png_writer.h"

#include <libdeflate.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/host/picture/text_render.h"
#include "platform/os/system.h"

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

// Compressors made once and lent to one encoding at a time: fast deflate
// (level 1), so that the capture keeps up with the show. A pool rather than
// one per thread: a thread's objects with destructors are not freed safely
// by every C++ run-time (MinGW's frees them too early at exit).
class CompressorLoan {
 public:
  CompressorLoan() {
    std::lock_guard lock(pool().mutex);
    if (pool().idle.empty()) {
      compressor_ = libdeflate_alloc_compressor(1);
    } else {
      compressor_ = pool().idle.back();
      pool().idle.pop_back();
    }
  }
  ~CompressorLoan() {
    if (compressor_ == nullptr) return;
    std::lock_guard lock(pool().mutex);
    pool().idle.push_back(compressor_);
  }
  CompressorLoan(const CompressorLoan&) = delete;
  CompressorLoan& operator=(const CompressorLoan&) = delete;
  libdeflate_compressor* get() const { return compressor_; }

 private:
  struct Pool {
    std::mutex mutex;
    std::vector<libdeflate_compressor*> idle;
  };
  // Never destroyed: an encoding may still run while the program ends.
  static Pool& pool() {
    static Pool* const kept = new Pool;
    return *kept;
  }
  libdeflate_compressor* compressor_ = nullptr;
};

// Shared by both kinds: rows without filters (each row's filter byte is 0),
// one zlib stream in one IDAT chunk; the bytes depend on nothing but the
// picture.
std::vector<uint8_t> Encode(const uint8_t* rows, int width, int height, uint8_t colourType, int bytesPerPixel,
                            const Palette8* palette) {
  const CompressorLoan loan;
  libdeflate_compressor* compressor = loan.get();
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

namespace {

// The whole of `bytes` into the new file `fd`, which `remove` takes away
// again when they are not all written.
template <typename Remove>
bool WriteNewFile(int fd, const std::vector<uint8_t>& bytes, Remove remove) {
  if (fd < 0) return false;
  const bool written = os::WriteAll(fd, bytes.data(), bytes.size()) == bytes.size();
  int error = errno;
  const bool closed = os::Close(fd);
  if (written && closed) return true;
  if (written) error = errno;
  // Half a file is no picture: nothing is left under its name.
  remove();
  errno = error;
  return false;
}

}  // namespace

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteNewFile(os::MakeNewFile(path), bytes, [&path] { os::RemoveFile(path); });
}

bool WriteFileBytes(const os::Folder& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  return WriteNewFile(folder.CreateNew(name), bytes, [&folder, &name] { folder.Remove(name); });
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
