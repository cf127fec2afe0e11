#include "pictures/pcx_reader.h"

#include <algorithm>

#include "pictures/tunnel_texture.h"
#include "platform/machine/files.h"

uint32_t randomState = 0;
uint8_t PicturePalette[768];

namespace {

constexpr uint32_t kHeaderBytes = 128;
constexpr uint32_t kPaletteBytes = sizeof PicturePalette;
constexpr uint8_t kRunMark = 0xC0;    // both top bits set: a run
constexpr uint8_t kRunLength = 0x3F;  // the run's length, 0 to 63
constexpr uint16_t kNoiseRange = 63;  // texture values 0 to 62
constexpr uint32_t kRandomSeed = 0;
constexpr uint32_t kBlockBytes = 4096;

// The picture is opened once and stays open until the program ends.
platform::DosFile pictureFile;

// Hands out the file's bytes one at a time, in order, fetching them in
// blocks. A block never asks for more than the file still holds; at the end
// of the file one more byte is asked for, so that the read that runs short
// fails in the file layer exactly as an unbuffered read would.
class ByteStream {
 public:
  ByteStream(platform::DosFile& file, uint32_t start) : file_(file) {
    size_ = platform::DosFileSize(file_);
    platform::DosSeek(file_, start);
    position_ = start;
  }

  uint8_t Next() {
    if (next_ == filled_) Refill();
    return block_[next_++];
  }

 private:
  void Refill() {
    const uint32_t count = position_ < size_ ? std::min(kBlockBytes, size_ - position_) : 1;
    platform::DosBlockRead(file_, block_, count);
    position_ += count;
    next_ = 0;
    filled_ = count;
  }

  platform::DosFile& file_;
  uint32_t size_ = 0;
  uint32_t position_ = 0;
  uint32_t next_ = 0;
  uint32_t filled_ = 0;
  uint8_t block_[kBlockBytes];
};

}  // namespace

uint16_t RandomBelow(uint16_t range) {
  randomState = randomState * 134775813u + 1u;
  return static_cast<uint16_t>((static_cast<uint64_t>(randomState) * range) >> 32);
}

void ReadPcxTexture(const std::string& name) {
  randomState = kRandomSeed;
  pictureFile = platform::DosOpen(name.c_str());
  ByteStream bytes(pictureFile, kHeaderBytes);

  // The end test comes only after a whole run: a run that carries the index
  // past 65535 to anything but 0 keeps the walk going over the texture again.
  uint16_t index = 0;
  do {
    const uint8_t code = bytes.Next();
    uint8_t count = 1;
    if ((code & kRunMark) == kRunMark) {
      count = code & kRunLength;
      bytes.Next();  // the run's pixel value, not used
    }
    for (; count > 0; --count) TunnelTexture[index++] = static_cast<uint8_t>(RandomBelow(kNoiseRange));
  } while (index != 0);

  const uint32_t size = platform::DosFileSize(pictureFile);
  // Below 768 bytes the position wraps far past the end and the read runs short.
  platform::DosSeek(pictureFile, size - kPaletteBytes);
  platform::DosBlockRead(pictureFile, PicturePalette, kPaletteBytes);
}
