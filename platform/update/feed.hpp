#pragma once

#include <string>
#include <string_view>

#include "drovika/platform/result.hpp"
#include "semver.hpp"

namespace drovika::platform::update {

// The update feed, a JSON object:
//   {
//     "version": "0.3.0",                       semantic version of the published release
//     "notes": "...",                           optional text
//     "pub_date": "2026-12-16T12:00:00Z",       optional RFC 3339 date
//     "platforms": {
//       "linux-x86_64": {
//         "url": "https://.../drovika-merchant-0.3.0-linux-x86_64.tar.gz",
//         "signature": "untrusted comment: ...\n...\ntrusted comment: ...\n...\n"
//       }
//     }
//   }
// "signature" is the text of the package's minisign signature file. The package is a gzip'd
// tar of the program's installed tree (lib/drovika-merchant/): its executable and tree.json.
struct Release {
  std::string version_text;
  SemanticVersion version;
  std::string notes;
  std::string date;
  std::string url;
  std::string signature;
};

// The platform key of this build, such as "linux-x86_64".
std::string_view this_platform();

// Reads the release of `platform` from a feed; every fault is an error with its reason.
Result<Release> parse_feed(std::string_view text, std::string_view platform);

}  // namespace drovika::platform::update
