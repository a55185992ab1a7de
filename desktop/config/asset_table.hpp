#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace drovika::desktop {

// One embedded page file: its path inside the built pages ("/index.html",
// "/assets/index-....js") and the file as one Brotli stream.
struct EmbeddedAsset {
  std::string_view key;
  std::span<const std::uint8_t> data;
};

// A read-only view of constant rows, sorted by key in byte order with every
// key once, so a lookup is an exact binary search (case-sensitive).
class AssetTable {
 public:
  AssetTable() = default;
  explicit AssetTable(std::span<const EmbeddedAsset> sorted_rows) : rows_(sorted_rows) {}

  const EmbeddedAsset* find(std::string_view key) const;
  std::span<const EmbeddedAsset> rows() const { return rows_; }

 private:
  std::span<const EmbeddedAsset> rows_;
};

// The table generated at build time from dist/.
AssetTable embedded_asset_table();

// The unpacked file, or none when the key is not in the table or its stream
// is malformed, ends early or has bytes after its end.
std::optional<std::vector<std::uint8_t>> read_page_file(const AssetTable& table,
                                                        std::string_view key);

}  // namespace drovika::desktop
