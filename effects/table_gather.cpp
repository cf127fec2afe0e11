#include "effects/table_gather.h"

#include <algorithm>
#include <utility>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TESSARINE_AVX2_GATHER 1
#endif

namespace effects {
namespace {

constexpr int kBlockWidth = 8;
constexpr int kBlockHeight = 4;
constexpr int kBlockBytes = kBlockWidth * kBlockHeight;
constexpr int kWindowSpan = 16;
constexpr size_t kSourceBytes = 65536;
constexpr int kPictureWidth = TableGather::kPictureWidth;
constexpr int kPictureHeight = TableGather::kPictureHeight;

static_assert(kPictureWidth % kBlockWidth == 0 && kPictureHeight % kBlockHeight == 0);

bool ProcessorHasAvx2() {
#ifdef TESSARINE_AVX2_GATHER
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

// Covers the block's addresses with 16-byte windows, each starting at the
// lowest address not yet covered: the fewest windows that do it.
std::vector<uint16_t> WindowsOf(const uint16_t (&reads)[kBlockBytes]) {
  uint16_t sorted[kBlockBytes];
  std::copy(std::begin(reads), std::end(reads), sorted);
  std::sort(std::begin(sorted), std::end(sorted));
  std::vector<uint16_t> windows;
  for (const uint16_t address : sorted) {
    if (windows.empty() || static_cast<uint16_t>(address - windows.back()) >= kWindowSpan) windows.push_back(address);
  }
  return windows;
}

#ifdef TESSARINE_AVX2_GATHER
#define TESSARINE_AVX2 __attribute__((target("avx2")))

// One window in both halves of the register (a shuffle reads within a half).
TESSARINE_AVX2 inline __m256i Window(const uint8_t* base, uint16_t start) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + start)));
}

// The shuffle control that takes the bytes of windows 0..k (bit 7 clear, the
// place in the low nibble) and leaves the others (bit 7 set). Bytes of
// windows below k - 7 may lose their place; their own turn comes later.
TESSARINE_AVX2 inline __m256i TakeUpTo(__m256i code, int k) {
  return k <= 7 ? _mm256_adds_epu8(code, _mm256_set1_epi8(static_cast<char>((7 - k) * 16)))
                : _mm256_subs_epu8(code, _mm256_set1_epi8(static_cast<char>((k - 7) * 16)));
}

TESSARINE_AVX2 inline void StoreBlock(uint8_t* at, __m256i bytes) {
  const __m128i upper = _mm256_castsi256_si128(bytes);
  const __m128i lower = _mm256_extracti128_si256(bytes, 1);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(at), upper);
  _mm_storeh_pd(reinterpret_cast<double*>(at + kPictureWidth), _mm_castsi128_pd(upper));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 2 * kPictureWidth), lower);
  _mm_storeh_pd(reinterpret_cast<double*>(at + 3 * kPictureWidth), _mm_castsi128_pd(lower));
}

struct BlockCursor {
  const uint16_t* at;
  const uint16_t* start;
  const uint8_t* code;
};

// `count` blocks of K windows each. The highest window goes first; each
// lower one then overwrites the bytes up to its own, so every byte ends
// with its own window's value. The same number of windows for a whole run
// of blocks keeps the loop free of unpredictable branches.
template <int K>
TESSARINE_AVX2 void DrawBlocks(uint32_t count, const uint8_t* base, BlockCursor& cursor, uint8_t* picture) {
  // In registers: the picture's stores could alias the cursor in memory.
  const uint16_t* at = cursor.at;
  const uint16_t* start = cursor.start;
  const uint8_t* code = cursor.code;
  for (; count > 0; --count) {
    const __m256i places = _mm256_load_si256(reinterpret_cast<const __m256i*>(code));
    // With at most eight windows the code itself takes every byte.
    __m256i bytes = _mm256_shuffle_epi8(Window(base, start[K - 1]), K <= 8 ? places : TakeUpTo(places, K - 1));
#pragma GCC unroll 16
    for (int k = K - 2; k >= 0; --k) {
      const __m256i take = TakeUpTo(places, k);
      bytes = _mm256_blendv_epi8(_mm256_shuffle_epi8(Window(base, start[k]), take), bytes, take);
    }
    StoreBlock(picture + *at, bytes);
    ++at;
    start += K;
    code += kBlockBytes;
  }
  cursor = {at, start, code};
}

template <int... K>
TESSARINE_AVX2 void DrawBand(std::integer_sequence<int, K...>, const uint32_t* blocksWith, const uint8_t* base,
                             BlockCursor& cursor, uint8_t* picture) {
  (DrawBlocks<K + 1>(blocksWith[K + 1], base, cursor, picture), ...);
}
#endif

}  // namespace

bool TableGather::Prepare(const uint16_t* addresses, const uint8_t* source) {
  static_assert(kBandRows % kBlockHeight == 0 && kPictureHeight % kBandRows == 0);
  Release();
  if (!ProcessorHasAvx2()) return false;

  struct Block {
    int band;
    uint16_t at;
    std::vector<uint16_t> windows;
    BlockCode code;
  };
  std::vector<Block> blocks;
  for (int y = 0; y < kPictureHeight; y += kBlockHeight) {
    for (int x = 0; x < kPictureWidth; x += kBlockWidth) {
      const auto at = static_cast<uint16_t>(y * kPictureWidth + x);
      uint16_t offsets[kBlockBytes];
      uint16_t reads[kBlockBytes];
      for (int i = 0; i < kBlockBytes; ++i) {
        offsets[i] = static_cast<uint16_t>(at + i / kBlockWidth * kPictureWidth + i % kBlockWidth);
        reads[i] = addresses[offsets[i]];
      }
      std::vector<uint16_t> windows = WindowsOf(reads);
      if (windows.size() > kMaxWindows) {
        for (int i = 0; i < kBlockBytes; ++i) loose_.push_back({offsets[i], reads[i]});
        continue;
      }
      Block block{y / kBandRows, at, std::move(windows), {}};
      for (int i = 0; i < kBlockBytes; ++i) {
        for (size_t k = 0;; ++k) {
          const auto place = static_cast<uint16_t>(reads[i] - block.windows[k]);
          if (place < kWindowSpan) {
            block.code.byte[i] = static_cast<uint8_t>(k << 4 | place);
            break;
          }
        }
      }
      blocks.push_back(std::move(block));
    }
  }
  std::stable_sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) {
    return a.band != b.band ? a.band < b.band : a.windows.size() < b.windows.size();
  });
  for (const Block& block : blocks) {
    ++blocksWith_[block.band][block.windows.size()];
    blockAt_.push_back(block.at);
    windowStart_.insert(windowStart_.end(), block.windows.begin(), block.windows.end());
    codes_.push_back(block.code);
  }

  wrapped_.resize(2 * kSourceBytes + kWindowSpan);
  for (size_t i = 0; i < wrapped_.size(); ++i) wrapped_[i] = source[i % kSourceBytes];
  return true;
}

void TableGather::Release() { *this = TableGather(); }

void TableGather::Draw(uint16_t offset, uint8_t* picture) const {
  const uint8_t* base = wrapped_.data() + offset;
#ifdef TESSARINE_AVX2_GATHER
  BlockCursor cursor{blockAt_.data(), windowStart_.data(), reinterpret_cast<const uint8_t*>(codes_.data())};
  for (const auto& blocksWith : blocksWith_)
    DrawBand(std::make_integer_sequence<int, kMaxWindows>{}, blocksWith.data(), base, cursor, picture);
#endif
  for (const LooseByte& byte : loose_) picture[byte.at] = base[byte.address];
}

}  // namespace effects
