// Writes the program's scalable icon (SVG) from the show's own picture: the
// tunnel's picture, sh.pcx, in 32x32 cells of its own colours inside a
// rounded square, with a wireframe sphere of the show's kind over it in the
// picture's brightest colour.
//
//   make_icon IN.pcx OUT.svg
//   make_icon IN.pcx OUT.png SIZE     (SIZE 16, 32 or 48)
//   make_icon IN.pcx OUT.ico          (Windows' icon: 16, 32, 48 and 256)
//
// The small sizes are drawn for their pixels rather than scaled down: one
// cell of the picture per pixel, fewer lines on the sphere, each line one or
// two pixels wide and placed on the pixel grid, so that the icon still reads
// as the tunnel with a sphere at 16 pixels.
//
// It uses no clock and only the picture, so it always writes the same bytes.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <libdeflate.h>

namespace {

constexpr int kSide = 256;
constexpr int kCells = 32;
constexpr int kCell = kSide / kCells;
constexpr int kPaletteBytes = 768;
constexpr int kHeaderBytes = 128;

struct Picture {
  std::vector<uint8_t> pixels;  // kSide x kSide indices, row by row
  std::vector<uint8_t> palette;
};

// A 256x256, 8-bit, one-plane PCX with its 256-colour palette at the end.
Picture ReadPcx(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && !in) throw std::runtime_error("cannot read " + path);
  if (bytes.size() < kHeaderBytes + kPaletteBytes + 1 || bytes[0] != 0x0A || bytes[3] != 8 || bytes[65] != 1) {
    throw std::runtime_error(path + " is not an 8-bit, one-plane PCX");
  }
  const auto word = [&bytes](size_t at) { return bytes[at] | bytes[at + 1] << 8; };
  if (word(8) - word(4) + 1 != kSide || word(10) - word(6) + 1 != kSide) {
    throw std::runtime_error(path + " is not 256x256 pixels");
  }
  const size_t paletteAt = bytes.size() - kPaletteBytes;
  if (bytes[paletteAt - 1] != 0x0C) throw std::runtime_error(path + " has no 256-colour palette");
  Picture picture;
  picture.palette.assign(bytes.begin() + static_cast<std::ptrdiff_t>(paletteAt), bytes.end());
  const size_t lineBytes = static_cast<size_t>(word(66));
  std::vector<uint8_t> line;
  size_t at = kHeaderBytes;
  while (picture.pixels.size() < static_cast<size_t>(kSide * kSide)) {
    line.clear();
    while (line.size() < lineBytes) {
      if (at >= paletteAt - 1) throw std::runtime_error(path + " ends inside its pixels");
      const uint8_t b = bytes[at++];
      const int count = b >= 0xC0 ? b & 0x3F : 1;
      const uint8_t value = b >= 0xC0 ? bytes[at++] : b;
      line.insert(line.end(), static_cast<size_t>(count), value);
    }
    picture.pixels.insert(picture.pixels.end(), line.begin(), line.begin() + kSide);
  }
  return picture;
}

std::string Colour(const Picture& picture, int index) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", picture.palette[index * 3], picture.palette[index * 3 + 1],
                picture.palette[index * 3 + 2]);
  return text;
}

// The colour each cell shows most often (the lowest index on a tie).
std::vector<int> CellColours(const Picture& picture) {
  std::vector<int> cells(kCells * kCells);
  for (int cy = 0; cy < kCells; ++cy) {
    for (int cx = 0; cx < kCells; ++cx) {
      std::array<int, 256> counts{};
      for (int y = cy * kCell; y < (cy + 1) * kCell; ++y) {
        for (int x = cx * kCell; x < (cx + 1) * kCell; ++x) ++counts[picture.pixels[y * kSide + x]];
      }
      int best = 0;
      for (int i = 1; i < 256; ++i) {
        if (counts[i] > counts[best]) best = i;
      }
      cells[cy * kCells + cx] = best;
    }
  }
  return cells;
}

int BrightestColour(const Picture& picture) {
  int best = 0;
  int bestSum = -1;
  for (int i = 0; i < 256; ++i) {
    const int sum = picture.palette[i * 3] + picture.palette[i * 3 + 1] + picture.palette[i * 3 + 2];
    if (sum > bestSum) {
      best = i;
      bestSum = sum;
    }
  }
  return best;
}

std::string Svg(const Picture& picture) {
  std::ostringstream svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
      << "<title>Tessarine</title>\n"
      << "<defs><clipPath id=\"frame\"><rect x=\"8\" y=\"8\" width=\"240\" height=\"240\" "
         "rx=\"36\"/></clipPath></defs>\n"
      << "<g clip-path=\"url(#frame)\" shape-rendering=\"crispEdges\">\n";
  // The cells, row by row, each run of one colour as one rectangle.
  const std::vector<int> cells = CellColours(picture);
  for (int cy = 0; cy < kCells; ++cy) {
    for (int cx = 0; cx < kCells;) {
      const int colour = cells[cy * kCells + cx];
      int end = cx + 1;
      while (end < kCells && cells[cy * kCells + end] == colour) ++end;
      svg << "<rect x=\"" << cx * kCell << "\" y=\"" << cy * kCell << "\" width=\"" << (end - cx) * kCell
          << "\" height=\"" << kCell << "\" fill=\"" << Colour(picture, colour) << "\"/>\n";
      cx = end;
    }
  }
  svg << "</g>\n";
  // The sphere over a shadow: its outline, four parallels seen from a little
  // above, and three meridians.
  const std::string line = Colour(picture, BrightestColour(picture));
  svg << "<circle cx=\"128\" cy=\"128\" r=\"88\" fill=\"#000000\" fill-opacity=\"0.55\"/>\n"
      << "<g fill=\"none\" stroke=\"" << line << "\" stroke-width=\"4\" stroke-linejoin=\"round\">\n"
      << "<circle cx=\"128\" cy=\"128\" r=\"84\"/>\n";
  char shape[160];
  for (const double latitude : {-54.0, -18.0, 18.0, 54.0}) {
    const double phi = latitude * std::numbers::pi / 180;
    std::snprintf(shape, sizeof shape, "<ellipse cx=\"128\" cy=\"%.1f\" rx=\"%.1f\" ry=\"%.1f\"/>\n",
                  128 + 84 * std::sin(phi), 84 * std::cos(phi), 84 * std::cos(phi) * 0.25);
    svg << shape;
  }
  for (const double longitude : {15.0, 45.0, 75.0}) {
    const double theta = longitude * std::numbers::pi / 180;
    std::snprintf(shape, sizeof shape, "<ellipse cx=\"128\" cy=\"128\" rx=\"%.1f\" ry=\"84\"/>\n",
                  84 * std::sin(theta));
    svg << shape;
  }
  svg << "</g>\n</svg>\n";
  return svg.str();
}

// How a small size is drawn: the sphere's radius and line width in pixels
// (centre on the grid, so that its outermost lines fall on whole pixels)
// and its parallels and meridians in degrees.
struct SmallDesign {
  int size;
  double radius, stroke;
  std::vector<double> parallels, meridians;
};
const SmallDesign kSmallDesigns[] = {
    {16, 5.5, 1.0, {0.0}, {}},
    {32, 11.5, 1.0, {-35.0, 35.0}, {50.0}},
    {48, 16.5, 1.0, {-45.0, 0.0, 45.0}, {30.0, 70.0}},
};
// The scalable icon's own drawing at its own size, for Windows' largest icon.
const SmallDesign kLargeDesign = {256, 84.0, 4.0, {-54.0, -18.0, 18.0, 54.0}, {15.0, 45.0, 75.0}};

// Distance from (x, y) to the ellipse about (cx, cy) with these radii, to first order.
double EllipseDistance(double x, double y, double cx, double cy, double rx, double ry) {
  const double dx = x - cx, dy = y - cy;
  if (rx < 1e-9) return std::abs(dx) + std::max(0.0, std::abs(dy) - ry);
  const double f = dx * dx / (rx * rx) + dy * dy / (ry * ry) - 1;
  const double gx = 2 * dx / (rx * rx), gy = 2 * dy / (ry * ry);
  const double g = std::sqrt(gx * gx + gy * gy);
  return g < 1e-9 ? std::min(rx, ry) : std::abs(f) / g;
}

// The icon's RGBA pixels, 4x4 samples a pixel. A small icon's pixel shows the
// commonest colour of the picture under it; at the picture's own size the
// pixels take their cell's colour, as in the SVG.
std::vector<uint8_t> SmallIcon(const Picture& picture, const SmallDesign& d) {
  const int n = d.size;
  const bool inCells = n >= kSide;
  const int span = inCells ? kCell : kSide / n;  // picture pixels counted, each way
  const int line = BrightestColour(picture);
  const double centre = n / 2.0, corner = std::max(1.0, n * 0.14), margin = n / 32;
  std::vector<uint8_t> rgba(size_t(n) * n * 4);
  for (int py = 0; py < n; ++py) {
    for (int px = 0; px < n; ++px) {
      // The picture's commonest colour under the pixel.
      const int left = inCells ? px / kCell * kCell : px * span, top = inCells ? py / kCell * kCell : py * span;
      std::array<int, 256> counts{};
      for (int y = top; y < top + span; ++y)
        for (int x = left; x < left + span; ++x) ++counts[picture.pixels[y * kSide + x]];
      int best = 0;
      for (int i = 1; i < 256; ++i)
        if (counts[i] > counts[best]) best = i;
      double rgb[3], alpha = 0;
      double sum[3] = {0, 0, 0};
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          const double x = px + (sx + 0.5) / 4, y = py + (sy + 0.5) / 4;
          // Inside the rounded square?
          const double qx = std::max(std::abs(x - centre) - (centre - margin - corner), 0.0);
          const double qy = std::max(std::abs(y - centre) - (centre - margin - corner), 0.0);
          if (std::hypot(qx, qy) > corner) continue;
          for (int c = 0; c < 3; ++c) rgb[c] = picture.palette[best * 3 + c];
          const double fromCentre = std::hypot(x - centre, y - centre);
          if (fromCentre <= d.radius + d.stroke) {
            for (double& v : rgb) v *= 0.45;  // the shadow behind the sphere
          }
          double distance = std::abs(fromCentre - d.radius);
          for (const double latitude : d.parallels) {
            const double phi = latitude * std::numbers::pi / 180;
            distance = std::min(distance, EllipseDistance(x, y, centre, centre + d.radius * std::sin(phi),
                                                          d.radius * std::cos(phi), d.radius * std::cos(phi) * 0.25));
          }
          for (const double longitude : d.meridians) {
            const double theta = longitude * std::numbers::pi / 180;
            distance = std::min(distance, EllipseDistance(x, y, centre, centre, d.radius * std::sin(theta), d.radius));
          }
          if (distance <= d.stroke / 2 && fromCentre <= d.radius + d.stroke / 2) {
            for (int c = 0; c < 3; ++c) rgb[c] = picture.palette[line * 3 + c];
          }
          for (int c = 0; c < 3; ++c) sum[c] += rgb[c];
          alpha += 1;
        }
      }
      uint8_t* out = &rgba[(size_t(py) * n + px) * 4];
      for (int c = 0; c < 3; ++c) out[c] = alpha > 0 ? uint8_t(std::lround(sum[c] / alpha)) : 0;
      out[3] = uint8_t(std::lround(alpha / 16 * 255));
    }
  }
  return rgba;
}

void PutWord(std::string& out, uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) out += char((word >> shift) & 0xFF);
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutWord(out, uint32_t(data.size()));
  const std::string typed = std::string(type, 4) + data;
  out += typed;
  PutWord(out, libdeflate_crc32(0, typed.data(), typed.size()));
}

// An RGBA PNG, each row unfiltered.
std::string Png(const std::vector<uint8_t>& rgba, int n) {
  std::string rows;
  for (int y = 0; y < n; ++y) {
    rows += '\0';
    rows.append(reinterpret_cast<const char*>(&rgba[size_t(y) * n * 4]), size_t(n) * 4);
  }
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(12);
  std::string packed(libdeflate_zlib_compress_bound(compressor, rows.size()), '\0');
  packed.resize(libdeflate_zlib_compress(compressor, rows.data(), rows.size(), packed.data(), packed.size()));
  libdeflate_free_compressor(compressor);
  std::string header;
  PutWord(header, uint32_t(n));
  PutWord(header, uint32_t(n));
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter choice, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", "");
  return png;
}

void PutLittle(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
}

// Windows' icon file: its directory, then each size as a PNG (read by every
// Windows since Vista; a width or height of 256 is written as 0).
std::string Ico(const Picture& picture) {
  std::vector<std::string> images;
  for (const SmallDesign& d : kSmallDesigns) images.push_back(Png(SmallIcon(picture, d), d.size));
  images.push_back(Png(SmallIcon(picture, kLargeDesign), kLargeDesign.size));
  std::string ico;
  PutLittle(ico, 0, 2);  // reserved
  PutLittle(ico, 1, 2);  // an icon, not a cursor
  PutLittle(ico, uint32_t(images.size()), 2);
  uint32_t offset = uint32_t(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const int size = i < std::size(kSmallDesigns) ? kSmallDesigns[i].size : kLargeDesign.size;
    PutLittle(ico, uint32_t(size % 256), 1);
    PutLittle(ico, uint32_t(size % 256), 1);
    PutLittle(ico, 0, 1);   // no palette
    PutLittle(ico, 0, 1);   // reserved
    PutLittle(ico, 1, 2);   // planes
    PutLittle(ico, 32, 2);  // bits a pixel
    PutLittle(ico, uint32_t(images[i].size()), 4);
    PutLittle(ico, offset, 4);
    offset += uint32_t(images[i].size());
  }
  for (const std::string& image : images) ico += image;
  return ico;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const SmallDesign* design = nullptr;
  if (argc == 4) {
    for (const SmallDesign& d : kSmallDesigns)
      if (std::to_string(d.size) == argv[3]) design = &d;
  }
  if (argc != 3 && design == nullptr) {
    std::cerr << "usage: make_icon IN.pcx OUT.svg|OUT.ico, or make_icon IN.pcx OUT.png 16|32|48\n";
    return 64;
  }
  try {
    const Picture picture = ReadPcx(argv[1]);
    const std::string svg = design != nullptr           ? Png(SmallIcon(picture, *design), design->size)
                            : EndsWith(argv[2], ".ico") ? Ico(picture)
                                                        : Svg(picture);
    std::ofstream out(argv[2], std::ios::binary);
    out << svg;
    out.close();
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "make_icon: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
