#pragma once

#include <string>
#include <string_view>

#include "drovika/platform/result.hpp"

namespace drovika::platform::update {

// Every release is signed with the trusted comment "drovika-merchant <version> <platform>"
// (minisign -t): the signature then binds the package to one version for one platform, and a
// signed package of another release cannot be announced in its place.
std::string release_comment(std::string_view version, std::string_view platform);

// Whether a trusted comment, already verified, names the release the feed announced.
Status check_release_comment(std::string_view comment, std::string_view version,
                             std::string_view platform);

}  // namespace drovika::platform::update
