#pragma once

#include <cstdint>
#include <filesystem>

#include "drovika/platform/result.hpp"

namespace drovika::platform::update {

// What a package may unpack to: its files' bytes in all, and its entries (files and folders).
struct UnpackLimits {
  std::uint64_t max_bytes = 0;
  std::uint64_t max_entries = 0;
};

// Unpacks a gzip'd tar archive into the empty folder `target`. Only folders and regular files
// are accepted, under relative names without "..", within `limits`; executable files keep their
// execute bits. On failure `target` may hold a part of the tree.
Status unpack_package(const std::filesystem::path& archive, const std::filesystem::path& target,
                      UnpackLimits limits);

}  // namespace drovika::platform::update
