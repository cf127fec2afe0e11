// Nearest-pixel scaling of a picture onto an area of any size, the way a GPU
// samples a texture without filtering: each area pixel takes the source pixel
// under its centre. Each source row is built once and copied to the area rows
// it covers. The one scaler of every host, so that the window, the video and
// the page show the same pixels.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform {

class NearestScale {
 public:
  NearestScale() = default;
  NearestScale(int sourceWidth, int sourceHeight, int areaWidth, int areaHeight);

  bool Fits(int sourceWidth, int sourceHeight, int areaWidth, int areaHeight) const;

  // `area` is the top-left area pixel; `pitch` the bytes from one row to the
  // next; `colour` turns a source pixel into an area pixel (any type: 32-bit
  // pixels for a window, RGB triples for a video).
  template <class Pixel, class Colour, class Out>
  void Draw(const Pixel* source, Colour colour, Out* area, int pitch) const;

  // Graphics: one byte per source pixel, through a table of 256 colours.
  void DrawIndexed(const uint8_t* source, const uint32_t* colours, uint32_t* area, int pitch) const {
    Draw(source, [colours](uint8_t index) { return colours[index]; }, area, pitch);
  }
  // Source pixels already in the area's format.
  void DrawDirect(const uint32_t* source, uint32_t* area, int pitch) const {
    Draw(source, [](uint32_t pixel) { return pixel; }, area, pitch);
  }

 private:
  int sourceWidth_ = 0, sourceHeight_ = 0, areaWidth_ = 0, areaHeight_ = 0;
  // How many area columns each source column fills (0 where shrinking drops it).
  std::vector<uint16_t> columnRun_;
  // The leading columns that may be written four pixels at a time.
  int wideColumns_ = 0;
  // The source row under each area row.
  std::vector<uint16_t> sourceRow_;
};

template <class Pixel, class Colour, class Out>
inline void NearestScale::Draw(const Pixel* source, Colour colour, Out* area, int pitch) const {
  uint8_t* rowBytes = reinterpret_cast<uint8_t*>(area);
  const uint8_t* previous = nullptr;
  for (int y = 0; y < areaHeight_; ++y, rowBytes += pitch) {
    if (previous != nullptr && sourceRow_[y] == sourceRow_[y - 1]) {
      std::memcpy(rowBytes, previous, size_t(areaWidth_) * sizeof(Out));
    } else {
      const Pixel* in = source + size_t(sourceRow_[y]) * sourceWidth_;
      Out* out = reinterpret_cast<Out*>(rowBytes);
      int x = 0;
      // Four at a time: the next column's pixels overwrite what runs over.
      for (; x < wideColumns_; ++x) {
        const Out c = colour(in[x]);
        const int run = columnRun_[x];
        for (int n = 0; n < run; n += 4) out[n] = out[n + 1] = out[n + 2] = out[n + 3] = c;
        out += run;
      }
      for (; x < sourceWidth_; ++x) {
        const Out c = colour(in[x]);
        for (int n = columnRun_[x]; n > 0; --n) *out++ = c;
      }
    }
    previous = rowBytes;
  }
}

}  // namespace platform
