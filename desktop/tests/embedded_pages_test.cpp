#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "asset_table.hpp"
#include "page_request.hpp"

namespace drovika::desktop {
namespace {

namespace fs = std::filesystem;

const fs::path kDist = DROVIKA_DIST_DIR;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds keys the same way the table names its rows, e.g. dist/assets/app.js becomes
// "/assets/app.js". generic_string keeps forward slashes on Windows too, and directories get no
// key because only regular files are taken.
std::set<std::string> dist_keys() {
  std::set<std::string> keys;
  for (const auto& entry : fs::recursive_directory_iterator(kDist)) {
    if (entry.is_regular_file())
      keys.insert("/" + fs::relative(entry.path(), kDist).generic_string());
  }
  return keys;
}

TEST(EmbeddedPages, HoldEveryFileOfTheBuiltPagesByteForByte) {
  ASSERT_TRUE(fs::is_directory(kDist)) << kDist;
  const AssetTable table = embedded_asset_table();
  std::set<std::string> table_keys;
  for (const EmbeddedAsset& row : table.rows()) {
    table_keys.insert(std::string(row.key));
    const auto file = read_page_file(table, row.key);
    ASSERT_TRUE(file.has_value()) << row.key;
    EXPECT_EQ(std::string(file->begin(), file->end()), read_file(kDist / row.key.substr(1)))
        << row.key;
  }
  EXPECT_EQ(table_keys, dist_keys());
  // The set comparison above would hide a key repeated in the table, since the set collapses it.
  // Comparing the set's size to the row count catches that case.
  EXPECT_EQ(table_keys.size(), table.rows().size()) << "a key appears twice";
}

TEST(EmbeddedPages, AreBrotliStreamsWithATwentyTwoBitWindow) {
  for (const EmbeddedAsset& row : embedded_asset_table().rows()) {
    // The stream must have at least one byte before its header bits can be read.
    ASSERT_FALSE(row.data.empty()) << row.key;
    // The stream header's first bits: 1, then 5 for a window of 17 + 5 bits.
    EXPECT_EQ(row.data[0] & 0x0F, 0x0B) << row.key;
  }
}

TEST(EmbeddedPages, ServeThePageAndItsFiles) {
  const EmbeddedAssetProvider provider(embedded_asset_table());
  // The query string after index.html must not change which file is served.
  const auto index = provider.serve("drovika://app/index.html?window=main");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.content_type, "text/html");
  EXPECT_EQ(std::string(index.body.begin(), index.body.end()), read_file(kDist / "index.html"));

  for (const std::string& key : dist_keys()) {
    const auto response = provider.serve("drovika://app" + key);
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()),
              read_file(kDist / key.substr(1)))
        << key;
    const std::map<std::string, std::string> types = {
        {".js", "text/javascript"}, {".css", "text/css"}, {".png", "image/png"}};
    // Only these three extensions get a content-type check; other files are compared by body
    // alone.
    const auto type = types.find(fs::path(key).extension().string());
    if (type != types.end()) {
      EXPECT_EQ(response.content_type, type->second) << key;
    }
  }
}

}  // namespace
}  // namespace drovika::desktop
