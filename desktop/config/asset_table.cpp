/*
 * Looks page files up by key with a binary search and unpacks their Brotli streams on demand, so
 * each read decompresses afresh and returns its own vector.
 */
#include "asset_table.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include <brotli/decode.h>

namespace drovika::desktop {

namespace {

// The decoder writes into a buffer of this size, and each loop pass appends what it produced.
constexpr std::size_t kUnpackChunk = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

const EmbeddedAsset* AssetTable::find(std::string_view key) const {
  const auto row = std::lower_bound(
      rows_.begin(), rows_.end(), key,
      [](const EmbeddedAsset& asset, std::string_view wanted) { return asset.key < wanted; });
  // lower_bound gives the first key not below the one wanted, so an exact comparison is still
  // needed. The pointer stays valid as long as the rows do.
  return row != rows_.end() && row->key == key ? &*row : nullptr;
}

std::optional<std::vector<std::uint8_t>> read_page_file(const AssetTable& table,
                                                        std::string_view key) {
  const EmbeddedAsset* asset = table.find(key);
  if (!asset) return std::nullopt;

  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> file;
  file.reserve(asset->data.size());
  const std::uint8_t* next_in = asset->data.data();
  std::size_t available_in = asset->data.size();
  std::array<std::uint8_t, kUnpackChunk> chunk;
  for (;;) {
    std::uint8_t* next_out = chunk.data();
    std::size_t available_out = chunk.size();
    const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                      &available_out, &next_out, nullptr);
    // This is appended before the result is checked, so the last partial chunk is kept on success.
    file.insert(file.end(), chunk.data(), next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return std::nullopt;  // bytes after the stream's end
        return file;
      // All input is handed over at once, so a request for more input lands here as an early end.
      default:  // malformed, or the stream ends early
        return std::nullopt;
    }
  }
}

}  // namespace drovika::desktop
