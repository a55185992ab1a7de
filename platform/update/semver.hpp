#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drovika::platform::update {

// A semantic version (major.minor.patch, optional pre-release, optional build metadata).
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release

  // Precedence order: build metadata is ignored, a pre-release comes before its release.
  std::strong_ordering operator<=>(const SemanticVersion& other) const;
  bool operator==(const SemanticVersion& other) const { return (*this <=> other) == 0; }
};

// No value when the text is not a semantic version (no leading "v", no leading zeros).
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace drovika::platform::update
