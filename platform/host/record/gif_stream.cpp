#include "platform/host/record/gif_stream.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/os/system.h"

namespace platform {
namespace {

constexpr uint8_t kExtension = 0x21;
constexpr uint8_t kImage = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kApplication = 0xFF;
constexpr uint8_t kHasTable = 0x80;

// The bytes of a colour table announced by a descriptor's flags.
size_t TableBytes(uint8_t flags) { return (flags & kHasTable) ? 3u << ((flags & 7) + 1) : 0; }

// Reads the GIF's blocks one at a time.
class Walk {
 public:
  explicit Walk(std::string_view bytes) : bytes_(bytes) {}
  bool Has(size_t n) const { return at_ + n <= bytes_.size(); }
  bool AtEnd() const { return at_ == bytes_.size(); }
  uint8_t Peek(size_t ahead = 0) const { return static_cast<uint8_t>(bytes_[at_ + ahead]); }
  size_t At() const { return at_; }
  std::string_view Take(size_t n) {
    const std::string_view taken = bytes_.substr(at_, n);
    at_ += n;
    return taken;
  }
  // The data sub-blocks up to and with their empty end; false if cut short.
  bool SubBlocks(std::string_view& taken) {
    const size_t from = at_;
    while (true) {
      if (!Has(1)) return false;
      const size_t size = Peek();
      if (!Has(1 + size)) return false;
      at_ += 1 + size;
      if (size == 0) break;
    }
    taken = bytes_.substr(from, at_ - from);
    return true;
  }
  bool AtHeader() const { return Has(6) && (bytes_.substr(at_, 6) == "GIF89a" || bytes_.substr(at_, 6) == "GIF87a"); }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

}  // namespace

bool OneGifStream(std::string_view joined, std::string& one, std::string& error) {
  one.clear();
  Walk walk(joined);
  // The screen's header and table, of the first stream and of the one being read.
  std::string_view screen;
  std::string_view palette;     // the table of the stream being read
  std::string_view firstTable;  // the first stream's, which the output keeps as its own
  uint8_t paletteFlags = 0;
  bool looped = false;
  int streams = 0;
  const auto fault = [&](const char* what) {
    error = std::string("the joined GIF ") + what + " at byte " + std::to_string(walk.At());
    return false;
  };
  while (!walk.AtEnd()) {
    if (walk.AtHeader()) {
      if (!walk.Has(13)) return fault("ends in a header");
      const std::string_view header = walk.Take(13);
      const uint8_t flags = static_cast<uint8_t>(header[10]);
      if (!walk.Has(TableBytes(flags))) return fault("ends in a colour table");
      palette = walk.Take(TableBytes(flags));
      paletteFlags = flags;
      if (streams++ == 0) {
        screen = header;
        firstTable = palette;
        one.append(header);
        one.append(palette);
      } else if (header.substr(6, 4) != screen.substr(6, 4)) {
        return fault("has a stream of another size");
      }
      continue;
    }
    if (streams == 0) return fault("does not begin with a GIF header");
    const uint8_t introducer = walk.Peek();
    if (introducer == kTrailer) {
      walk.Take(1);  // one trailer ends the whole
      continue;
    }
    if (introducer == kExtension) {
      if (!walk.Has(2)) return fault("ends in an extension");
      const std::string_view head = walk.Take(2);
      std::string_view blocks;
      if (!walk.SubBlocks(blocks)) return fault("ends in an extension");
      // The loop's note (NETSCAPE2.0) once, after the first header.
      const bool loop = static_cast<uint8_t>(head[1]) == kApplication && blocks.substr(0, 12) == "\x0bNETSCAPE2.0";
      if (loop && looped) continue;
      looped = looped || loop;
      one.append(head);
      one.append(blocks);
      continue;
    }
    if (introducer != kImage) return fault("has a block it does not know");
    if (!walk.Has(10)) return fault("ends in a picture");
    std::string descriptor(walk.Take(10));
    const uint8_t flags = static_cast<uint8_t>(descriptor[9]);
    if (!walk.Has(TableBytes(flags) + 1)) return fault("ends in a picture");
    const std::string_view table = walk.Take(TableBytes(flags));
    const std::string_view codeSize = walk.Take(1);
    std::string_view data;
    if (!walk.SubBlocks(data)) return fault("ends in a picture");
    // A picture of a later stream that took its stream's table takes it as its own.
    const bool ownTable = (flags & kHasTable) != 0;
    const bool other = !ownTable && (paletteFlags & kHasTable) && palette != firstTable;
    if (other) {
      const uint8_t sorted = (paletteFlags & 0x08) ? 0x20 : 0;
      descriptor[9] = static_cast<char>(kHasTable | (flags & 0x40) | sorted | (paletteFlags & 7));
    }
    one.append(descriptor);
    one.append(other ? palette : table);
    one.append(codeSize);
    one.append(data);
  }
  if (streams == 0) return fault("is empty");
  one.push_back(static_cast<char>(kTrailer));
  return true;
}

bool OneGifStreamFile(const std::string& from, const std::string& to, std::string& error) {
  uint64_t size = 0;
  const int in = os::OpenForReading(from);
  if (in < 0 || !os::FileSize(from, size)) {
    error = std::string("cannot read its joined pieces: ") + std::strerror(errno);
    if (in >= 0) os::Close(in);
    return false;
  }
  std::string joined(static_cast<size_t>(size), '\0');
  size_t got = 0;
  while (got < joined.size()) {
    const long n = os::Read(in, joined.data() + got, joined.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  os::Close(in);
  if (got != joined.size()) {
    error = "cannot read its joined pieces";
    return false;
  }
  std::string one;
  if (!OneGifStream(joined, one, error)) return false;
  joined = {};
  const int out = os::CreateNewFile(to);
  if (out < 0) {
    error = std::string("cannot write it: ") + std::strerror(errno);
    return false;
  }
  const bool written = os::WriteAll(out, one.data(), one.size()) == one.size();
  const int writeError = errno;
  const bool closed = os::Close(out);
  if (!written || !closed) {
    error = std::string("cannot write it: ") + std::strerror(written ? errno : writeError);
    return false;
  }
  return true;
}

}  // namespace platform
