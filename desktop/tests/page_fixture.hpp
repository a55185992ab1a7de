#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <brotli/encode.h>

#include "asset_table.hpp"

namespace drovika::desktop::testing {

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

inline std::vector<std::uint8_t> brotli(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, 22, BROTLI_MODE_GENERIC, text.size(),
                             reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                             out.data())) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

// A page table built at run time: files by key, each stored as a Brotli
// stream, or as the given raw bytes for a damaged row.
class FixtureTable {
 public:
  struct Row {
    Row(std::string content) : file(std::move(content)) {}
    Row(std::string content, std::vector<std::uint8_t> damaged)
        : file(std::move(content)), stored(std::move(damaged)) {}
    std::string file;                                 // the unpacked content
    std::optional<std::vector<std::uint8_t>> stored;  // stored instead of its stream
  };

  FixtureTable(std::initializer_list<std::pair<const std::string, Row>> files) : files_(files) {
    for (auto& [key, row] : files_) {
      streams_.push_back(row.stored ? *row.stored : brotli(row.file));
    }
    std::size_t i = 0;
    for (const auto& [key, row] : files_) rows_.push_back({key, streams_[i++]});
  }
  FixtureTable(const FixtureTable&) = delete;
  FixtureTable& operator=(const FixtureTable&) = delete;

  AssetTable table() const { return AssetTable(rows_); }
  const std::string& file(const std::string& key) const { return files_.at(key).file; }

 private:
  std::map<std::string, Row> files_;  // sorted by key, as the table needs
  std::vector<std::vector<std::uint8_t>> streams_;
  std::vector<EmbeddedAsset> rows_;
};

}  // namespace drovika::desktop::testing
