// FNV-1a, 64 bits: the digests that whole-run tests keep in tests/reference/.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace testing_support {

class Digest {
 public:
  void Add(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
      value_ ^= bytes[i];
      value_ *= 0x100000001B3u;
    }
  }
  void Add(const std::string& text) { Add(text.data(), text.size()); }
  uint64_t Value() const { return value_; }
  std::string Hex() const {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(value_));
    return hex;
  }

 private:
  uint64_t value_ = 0xCBF29CE484222325u;
};

}  // namespace testing_support
