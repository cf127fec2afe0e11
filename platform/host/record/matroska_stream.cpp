/*
 * Builds the stream's bytes from the inside out: each element is finished before its parent wraps
 * it, so a size is known by the time it is written. Only the segment stays open-ended, which lets
 * clusters follow for as long as the recording runs. The header must go out first and once; after
 * it, each block head is followed directly by exactly the payload it announced, since that payload
 * is counted in the sizes but never passes through here.
 */
#include "platform/host/record/matroska_stream.h"

#include <cstring>
#include <initializer_list>
#include <string_view>

namespace platform {
namespace {

using Bytes = std::vector<uint8_t>;

// Every element's size takes eight bytes: simple, and any size fits.
void AppendSize(Bytes& out, uint64_t size) {
  // The leading 0x01 says that seven more bytes hold the size: 300 becomes 01 00 00 00 00 00 01
  // 2C.
  out.push_back(0x01);
  for (int shift = 48; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(size >> shift));
}

// An id carries its own length in its first byte, so it goes out as written, without leading
// zeros: 0x4286 gives 42 86.
void AppendId(Bytes& out, uint32_t id) {
  bool started = false;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const uint8_t byte = static_cast<uint8_t>(id >> shift);
    if (byte != 0 || started) out.push_back(byte);
    started = started || byte != 0;
  }
}

Bytes Element(uint32_t id, const Bytes& data) {
  Bytes out;
  AppendId(out, id);
  AppendSize(out, data.size());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The shortest big-endian form: 1000 gives 03 E8. Testing the whole shifted value keeps inner zero
// bytes, and the last byte is written even for 0.
Bytes Unsigned(uint32_t id, uint64_t value) {
  Bytes data;
  for (int shift = 56; shift >= 0; shift -= 8)
    if ((value >> shift) != 0 || shift == 0) data.push_back(static_cast<uint8_t>(value >> shift));
  return Element(id, data);
}

Bytes Text(uint32_t id, std::string_view text) { return Element(id, Bytes(text.begin(), text.end())); }

// Shifting the copied bits puts the high byte first whatever the machine's own byte order.
Bytes Float(uint32_t id, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  Bytes data;
  for (int shift = 56; shift >= 0; shift -= 8) data.push_back(static_cast<uint8_t>(bits >> shift));
  return Element(id, data);
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Block times count in microseconds.
constexpr uint64_t kTimestampScaleNs = 1000;

}  // namespace

Bytes MatroskaHeader(const MatroskaLayout& layout) {
  const Bytes ebml =
      Element(0x1A45DFA3, Join({Unsigned(0x4286, 1), Unsigned(0x42F7, 1), Unsigned(0x42F2, 4), Unsigned(0x42F3, 8),
                                Text(0x4282, "matroska"), Unsigned(0x4287, 4), Unsigned(0x4285, 2)}));
  const Bytes info = Element(
      0x1549A966, Join({Unsigned(0x2AD7B1, kTimestampScaleNs), Text(0x4D80, "tessarine"), Text(0x5741, "tessarine")}));
  // Low byte first, so the tag's characters keep their order when the first sits in the lowest
  // byte.
  const Bytes fourcc = {static_cast<uint8_t>(layout.fourcc), static_cast<uint8_t>(layout.fourcc >> 8),
                        static_cast<uint8_t>(layout.fourcc >> 16), static_cast<uint8_t>(layout.fourcc >> 24)};
  const Bytes picture = Element(
      0xAE,
      Join({Unsigned(0xD7, kMatroskaPictureTrack), Unsigned(0x73C5, kMatroskaPictureTrack), Unsigned(0x83, 1),
            Text(0x86, "V_UNCOMPRESSED"), Unsigned(0x23E383, layout.pictureNanoseconds),
            Element(0xE0, Join({Unsigned(0xB0, static_cast<uint64_t>(layout.width)),
                                Unsigned(0xBA, static_cast<uint64_t>(layout.height)), Element(0x2EB524, fourcc)}))}));
  const Bytes sound = Element(
      0xAE,
      Join({Unsigned(0xD7, kMatroskaSoundTrack), Unsigned(0x73C5, kMatroskaSoundTrack), Unsigned(0x83, 2),
            Text(0x86, "A_PCM/INT/LIT"),
            Element(0xE1, Join({Float(0xB5, layout.sampleRate), Unsigned(0x9F, static_cast<uint64_t>(layout.channels)),
                                Unsigned(0x6264, 16)}))}));
  Bytes out = ebml;
  // The segment's length is not known while the show runs: all ones is "unknown".
  AppendId(out, 0x18538067);
  out.push_back(0x01);
  for (int i = 0; i < 7; ++i) out.push_back(0xFF);
  const Bytes tracks = Element(0x1654AE6B, Join({picture, sound}));
  out.insert(out.end(), info.begin(), info.end());
  out.insert(out.end(), tracks.begin(), tracks.end());
  return out;
}

Bytes MatroskaBlockHead(int track, int64_t microseconds, size_t payloadBytes) {
  // A negative time is held at 0; cast to unsigned it would become an enormous one.
  const Bytes time = Unsigned(0xE7, static_cast<uint64_t>(microseconds < 0 ? 0 : microseconds));
  // The block: its track as a one-byte number, a time of 0 against the
  // cluster's, and the key-frame flag.
  const Bytes blockStart = {static_cast<uint8_t>(0x80 | track), 0, 0, 0x80};
  Bytes block;
  AppendId(block, 0xA3);
  AppendSize(block, blockStart.size() + payloadBytes);
  block.insert(block.end(), blockStart.begin(), blockStart.end());
  Bytes out;
  AppendId(out, 0x1F43B675);
  // Both sizes include the payload that the caller sends. With 1000 microseconds and 4 bytes, the
  // time element takes 11 bytes and the block's start 13, so the cluster's size is 28 and the
  // block's is 8.
  AppendSize(out, time.size() + block.size() + payloadBytes);
  out.insert(out.end(), time.begin(), time.end());
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

}  // namespace platform
