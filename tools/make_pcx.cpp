// Writes a 256x256, 8-bit, 256-colour PCX picture: version 5 header, one
// plane, run-length lines whose runs never cross a line end, the 0Ch marker
// and the 768-byte palette.
//
//   make_pcx OUT.pcx            the show's own picture, drawn here
//   make_pcx OUT.pcx IN.pnm     a 256x256 binary PGM (grey palette) or PPM
//                               with at most 256 colours
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 256;
constexpr int kPixels = kSide * kSide;
constexpr int kPaletteBytes = 768;
constexpr uint8_t kRunMark = 0xC0;
constexpr int kLongestRun = 63;
constexpr uint8_t kPaletteMarker = 0x0C;

struct IndexedImage {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kPixels);  // row by row
  std::vector<uint8_t> palette = std::vector<uint8_t>(kPaletteBytes);
};

void PutWord(std::vector<uint8_t>& out, size_t offset, uint16_t value) {
  out[offset] = static_cast<uint8_t>(value & 0xFF);
  out[offset + 1] = static_cast<uint8_t>(value >> 8);
}

std::vector<uint8_t> Header() {
  std::vector<uint8_t> header(128, 0);
  header[0] = 0x0A;                // manufacturer
  header[1] = 5;                   // version: with a 256-colour palette
  header[2] = 1;                   // run-length encoding
  header[3] = 8;                   // bits per pixel and plane
  PutWord(header, 8, kSide - 1);   // xmax
  PutWord(header, 10, kSide - 1);  // ymax
  PutWord(header, 12, 72);         // dots per inch
  PutWord(header, 14, 72);
  header[65] = 1;              // planes
  PutWord(header, 66, kSide);  // bytes per line
  PutWord(header, 68, 1);      // palette holds colours
  return header;
}

// A byte with both top bits set must go out as a run, even alone.
void EncodeLine(const uint8_t* line, std::vector<uint8_t>& out) {
  for (int x = 0; x < kSide;) {
    const uint8_t value = line[x];
    int count = 1;
    while (x + count < kSide && count < kLongestRun && line[x + count] == value) ++count;
    if (count > 1 || (value & kRunMark) == kRunMark) out.push_back(static_cast<uint8_t>(kRunMark | count));
    out.push_back(value);
    x += count;
  }
}

std::vector<uint8_t> EncodePcx(const IndexedImage& image) {
  std::vector<uint8_t> out = Header();
  for (int y = 0; y < kSide; ++y) EncodeLine(&image.pixels[y * kSide], out);
  out.push_back(kPaletteMarker);
  out.insert(out.end(), image.palette.begin(), image.palette.end());
  return out;
}

int IntegerSqrt(int value) {
  int root = 0;
  while ((root + 1) * (root + 1) <= value) ++root;
  return root;
}

// Banded rings around the centre crossed by a coarse diagonal weave, over a palette
// from deep blue through copper to pale gold. Integer arithmetic only, so the
// file is the same wherever it is made.
IndexedImage DrawPicture() {
  IndexedImage image;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const int dx = x - kSide / 2;
      const int dy = y - kSide / 2;
      const int ring = IntegerSqrt(dx * dx + dy * dy) / 8 * 21;
      const int weave = (((x + y) ^ (x - y + kSide)) & 0x20) != 0 ? 96 : 0;
      image.pixels[y * kSide + x] = static_cast<uint8_t>((ring + weave) & 0xFF);
    }
  }
  for (int i = 0; i < 256; ++i) {
    const int red = i < 128 ? i * 2 : 255;
    const int green = i < 96 ? i / 3 : (i - 96) * 255 / 159;
    const int blue = i < 64 ? 96 + i : (i < 160 ? 160 - (i - 64) * 5 / 3 : (i - 160) * 2);
    image.palette[i * 3] = static_cast<uint8_t>(red);
    image.palette[i * 3 + 1] = static_cast<uint8_t>(green);
    image.palette[i * 3 + 2] = static_cast<uint8_t>(blue);
  }
  return image;
}

// The next header token of a PNM file, skipping blanks and comments.
int PnmNumber(std::istream& in) {
  for (;;) {
    const int c = in.peek();
    if (c == '#') {
      std::string comment;
      std::getline(in, comment);
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      in.get();
    } else {
      break;
    }
  }
  int value = -1;
  if (!(in >> value)) throw std::runtime_error("malformed PNM header");
  return value;
}

IndexedImage ReadPnm(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + name);
  std::string magic(2, '\0');
  in.read(magic.data(), 2);
  const bool grey = magic == "P5";
  if (!grey && magic != "P6") throw std::runtime_error("not a binary PGM or PPM (P5/P6): " + name);
  const int width = PnmNumber(in);
  const int height = PnmNumber(in);
  const int maxValue = PnmNumber(in);
  if (width != kSide || height != kSide) throw std::runtime_error("the picture must be 256x256");
  if (maxValue != 255) throw std::runtime_error("only 8-bit samples (maxval 255)");
  in.get();  // the single blank before the samples
  const size_t channels = grey ? 1 : 3;
  std::vector<uint8_t> samples(kPixels * channels);
  in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
  if (in.gcount() != static_cast<std::streamsize>(samples.size())) throw std::runtime_error("PNM data cut short");

  IndexedImage image;
  if (grey) {
    image.pixels = samples;
    for (int i = 0; i < 256; ++i) {
      for (int c = 0; c < 3; ++c) image.palette[i * 3 + c] = static_cast<uint8_t>(i);
    }
    return image;
  }
  std::map<uint32_t, uint8_t> indexOf;  // colours in order of first appearance
  for (int p = 0; p < kPixels; ++p) {
    const uint8_t* rgb = &samples[p * 3];
    const uint32_t key = (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
    auto found = indexOf.find(key);
    if (found == indexOf.end()) {
      if (indexOf.size() == 256) {
        throw std::runtime_error("more than 256 colours; reduce them first (e.g. convert IN -colors 256 OUT.ppm)");
      }
      const auto index = static_cast<uint8_t>(indexOf.size());
      found = indexOf.emplace(key, index).first;
      for (int c = 0; c < 3; ++c) image.palette[index * 3 + c] = rgb[c];
    }
    image.pixels[p] = found->second;
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: make_pcx OUT.pcx [IN.pgm|IN.ppm]\n";
    return 64;
  }
  try {
    const IndexedImage image = argc == 3 ? ReadPnm(argv[2]) : DrawPicture();
    const std::vector<uint8_t> pcx = EncodePcx(image);
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(pcx.data()), static_cast<std::streamsize>(pcx.size()));
    if (!out.flush()) throw std::runtime_error(std::string("cannot write ") + argv[1]);
  } catch (const std::exception& error) {
    std::cerr << "make_pcx: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
