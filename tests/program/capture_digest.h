// The whole show's capture reduced to one digest: every row of frames.csv,
// every picture decoded (pixels and palette) and every text screen's rows.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// The digest as the text kept in tests/reference/show_digest.txt; pictures
// that cannot be decoded are named in `undecodable`.
std::string CaptureDigest(const std::filesystem::path& dir, std::vector<std::string>& undecodable);

}  // namespace testing_support
