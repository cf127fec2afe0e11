// A 320x200 picture whose every byte is looked up in a 64 KiB source through
// a fixed table of 16-bit addresses and one offset per picture:
//
//   picture[p] = source[(addresses[p] + offset) mod 65536]
//
// One load per byte is the slow way. Prepared once for a table and a source,
// the picture is made per block of 8x4 bytes from the few 16-byte windows of
// the source that the block reads, one byte shuffle per window (AVX2): about
// a quarter of the loads and far fewer instructions. Where the processor
// lacks AVX2 there is nothing to prepare and the caller draws byte by byte.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace effects {

class TableGather {
 public:
  static constexpr int kPictureWidth = 320;
  static constexpr int kPictureHeight = 200;

  // Takes `addresses` (64000 entries, in picture order) and `source` (65536
  // bytes) as they are now. False, and nothing prepared, without AVX2.
  bool Prepare(const uint16_t* addresses, const uint8_t* source);
  bool Prepared() const { return !wrapped_.empty(); }
  void Release();

  // Draws picture offsets 0..63999 for `offset`; only when Prepared().
  void Draw(uint16_t offset, uint8_t* picture) const;

  // A block of 8x4 bytes reads at most this many windows; a block that needs
  // more is drawn byte by byte.
  static constexpr int kMaxWindows = 16;

 private:
  // Per byte of a block (row by row): the window it reads in the high
  // nibble, its place in that window in the low nibble.
  struct alignas(32) BlockCode {
    uint8_t byte[32];
  };
  struct LooseByte {
    uint16_t at;       // picture offset
    uint16_t address;  // source address before the offset
  };

  // Blocks by band of 40 rows (the band's bytes stay in the first-level
  // cache while it is drawn), then by their number of windows:
  // blocksWith_[band][k] of them read k windows.
  static constexpr int kBandRows = 40;
  std::array<std::array<uint32_t, kMaxWindows + 1>, kPictureHeight / kBandRows> blocksWith_ = {};
  std::vector<uint16_t> blockAt_;      // picture offset of each block's first byte
  std::vector<uint16_t> windowStart_;  // each block's windows, in window order
  std::vector<BlockCode> codes_;
  std::vector<LooseByte> loose_;
  // The source twice over and 16 bytes more: every window of every offset
  // is then a plain 16-byte read at (offset + start).
  std::vector<uint8_t> wrapped_;
};

}  // namespace effects
