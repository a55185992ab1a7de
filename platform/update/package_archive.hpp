#pragma once

#include <cstdint>
#include <filesystem>

#include "drovika/platform/result.hpp"

namespace drovika::platform::update {

// Unpacks a gzip'd tar archive into the empty folder `target`. Only folders and regular files
// are accepted, under relative names without "..", and no more than `max_bytes` in all;
// executable files keep their execute bits. On failure `target` may hold a part of the tree.
Status unpack_package(const std::filesystem::path& archive, const std::filesystem::path& target,
                      std::uint64_t max_bytes);

}  // namespace drovika::platform::update
