#pragma once

#include <string>
#include <string_view>

#include "asset_table.hpp"
#include "drovika/platform/context.hpp"

namespace drovika::desktop {

// The table key a page request names: query and fragment cut off, the page
// origin removed (another origin names nothing), one trailing "/" dropped,
// percent-decoded (invalid UTF-8 becomes U+FFFD), "/index.html" when empty.
std::string page_key_for_url(std::string_view url);

// Answers a web view's request for a page file from the table alone: the
// named file, else the same key with ".html", then "/index.html" appended,
// then "/index.html" itself; 500 when not even that can be read.
platform::PageResponse serve_page_request(const AssetTable& table, std::string_view url);

// The shell's asset provider over the embedded page table.
class EmbeddedAssetProvider final : public platform::AssetProvider {
 public:
  explicit EmbeddedAssetProvider(AssetTable table) : table_(table) {}
  platform::PageResponse serve(std::string_view url) const override {
    return serve_page_request(table_, url);
  }
  const AssetTable& table() const { return table_; }

 private:
  AssetTable table_;
};

}  // namespace drovika::desktop
