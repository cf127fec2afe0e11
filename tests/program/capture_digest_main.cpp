// Prints the digest of a capture folder, as tests/reference/show_digest.txt
// keeps it, for checks of a program built or installed elsewhere.
//   capture_digest DIR
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "capture_digest.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: capture_digest DIR\n", stderr);
    return 64;
  }
  if (!std::filesystem::is_regular_file(std::filesystem::path(argv[1]) / "frames.csv")) {
    std::fprintf(stderr, "capture_digest: no frames.csv in %s\n", argv[1]);
    return 1;
  }
  std::vector<std::string> undecodable;
  const std::string digest = testing_support::CaptureDigest(argv[1], undecodable);
  for (const std::string& file : undecodable) std::fprintf(stderr, "capture_digest: cannot decode %s\n", file.c_str());
  std::fputs(digest.c_str(), stdout);
  return undecodable.empty() ? 0 : 1;
}
