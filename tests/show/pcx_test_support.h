// Helpers for the picture reader and tunnel tests: a scratch folder, files in
// it, the reference noise sequence, and other programs run from a test.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace pcx_test {

using Bytes = std::vector<uint8_t>;

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() : path_(testing_support::MakeTempDir("pcx")) {}
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The generator's sequence written out on its own: state k+1 from state k,
// and the value 0..62 that a state gives.
inline uint32_t NextState(uint32_t state) { return state * 134775813u + 1u; }
inline uint8_t NoiseValue(uint32_t state) { return static_cast<uint8_t>((static_cast<uint64_t>(state) * 63) >> 32); }

// Values of draws 1..count, starting from state 0.
inline Bytes NoiseDraws(uint64_t count) {
  Bytes values(count);
  uint32_t state = 0;
  for (auto& value : values) value = NoiseValue(state = NextState(state));
  return values;
}

// How many draws from state 0 lead to `state`; -1 if more than `limit`.
inline int64_t DrawsUntil(uint32_t state, int64_t limit) {
  uint32_t s = 0;
  for (int64_t n = 0; n <= limit; ++n, s = NextState(s)) {
    if (s == state) return n;
  }
  return -1;
}

// The texture after `draws` draws: draw k+1 at index k mod 65536, later laps
// over earlier ones, the rest `untouched`.
inline Bytes TextureAfterDraws(uint64_t draws, uint8_t untouched) {
  Bytes texture(65536, untouched);
  uint32_t state = 0;
  for (uint64_t k = 0; k < draws; ++k) texture[k & 0xFFFF] = NoiseValue(state = NextState(state));
  return texture;
}

// Runs a shell command, its output discarded; true when it exits with 0.
inline bool Succeeds(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline bool HaveProgram(const std::string& name) { return Succeeds("command -v " + name); }

}  // namespace pcx_test
