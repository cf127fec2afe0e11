/*
 * Judges a module by its size and header bytes, without decoding any music. The size limits come
 * first, then the tag yields a channel count, which sets how large each pattern is. Header,
 * patterns and sample lengths add up to the least size accepted, and extra bytes at the end are
 * allowed. Data without a recognised tag passes on size alone.
 */
#include "platform/machine/sound/module_layout.h"

#include <algorithm>
#include <cstring>

namespace platform::sound {

namespace {

// The ProTracker layout: title, 31 sample headers, song length, restart
// position, 128 pattern numbers, then the four-letter tag.
constexpr size_t kSampleHeaders = 20;
constexpr size_t kSampleHeaderBytes = 30;
constexpr size_t kSamples = 31;
constexpr size_t kOrderTable = kSampleHeaders + kSamples * kSampleHeaderBytes + 2;
constexpr size_t kOrders = 128;
constexpr size_t kTag = kOrderTable + kOrders;
constexpr size_t kPatternData = kTag + 4;
constexpr size_t kRowsPerPattern = 64;
constexpr size_t kBytesPerNote = 4;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Channels a ProTracker-style tag announces, 0 for another file.
size_t TaggedChannels(const uint8_t* tag) {
  for (const char* four : {"M.K.", "M!K!", "M&K!", "FLT4", "4CHN"}) {
    if (std::memcmp(tag, four, 4) == 0) return 4;
  }
  for (const char* eight : {"FLT8", "CD81", "OKTA"}) {
    if (std::memcmp(tag, eight, 4) == 0) return 8;
  }
  if (IsDigit(tag[0]) && std::memcmp(tag + 1, "CHN", 3) == 0) return tag[0] - '0';
  // 12CH gives 12, while 00CH gives 0, which the caller takes as untagged.
  if (IsDigit(tag[0]) && IsDigit(tag[1]) && tag[2] == 'C' && (tag[3] == 'H' || tag[3] == 'N')) {
    return static_cast<size_t>((tag[0] - '0') * 10 + (tag[1] - '0'));
  }
  return 0;
}

// The bytes a ProTracker file needs for all its patterns and samples.
size_t ProTrackerSize(const uint8_t* data, size_t channels) {
  size_t patterns = 0;
  // All 128 entries count, whatever the song length says. Numbering starts at 0, so a highest
  // entry of 9 means 10 patterns, or 10240 bytes at 4 channels.
  for (size_t i = 0; i < kOrders; ++i) patterns = std::max<size_t>(patterns, data[kOrderTable + i] + 1u);
  size_t size = kPatternData + patterns * kRowsPerPattern * kBytesPerNote * channels;
  for (size_t i = 0; i < kSamples; ++i) {
    const uint8_t* length = data + kSampleHeaders + i * kSampleHeaderBytes + 22;
    // Bytes 01 00 mean 256 words, so 512 bytes.
    size += 2 * (static_cast<size_t>(length[0]) << 8 | length[1]);  // big-endian words
  }
  return size;
}

}  // namespace

bool CheckModuleLayout(const uint8_t* data, size_t size, std::string& error) {
  if (size == 0) {
    error = "the file is empty";
    return false;
  }
  if (size > kLargestModule) {
    error = "the file is too large for a module (" + std::to_string(size) + " bytes, at most " +
            std::to_string(kLargestModule) + ")";
    return false;
  }
  // Keeps the header reads below in bounds: tag, orders and sample lengths all lie before offset
  // 1084.
  if (size >= kPatternData) {
    if (const size_t channels = TaggedChannels(data + kTag)) {
      const size_t needed = ProTrackerSize(data, channels);
      if (size < needed) {
        error = "the file is truncated (" + std::to_string(size) + " of " + std::to_string(needed) + " bytes)";
        return false;
      }
    }
  }
  return true;
}

}  // namespace platform::sound
