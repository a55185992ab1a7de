/*
 * Reads the update feed into a Release without exceptions. The top-level version is required and
 * must parse as a semantic version, while notes and pub_date are optional. The entry for the given
 * platform under "platforms" must be an object holding a required url and signature. text_member
 * applies the rules for missing, null and non-text members. The first fault found is the error
 * returned.
 */
#include "feed.hpp"

#include <nlohmann/json.hpp>

namespace drovika::platform::update {
namespace {

// A missing or null member is an error when required and an empty text otherwise; any non-string
// value is an error. With `where` "linux-x86_64 " and key "url", the missing case reads "the
// update feed has no linux-x86_64 url".
Result<std::string> text_member(const nlohmann::json& object, std::string_view key,
                                std::string_view where, bool required) {
  const auto member = object.find(key);
  if (member == object.end() || member->is_null()) {
    if (required) return Error{"the update feed has no " + std::string(where) + std::string(key)};
    return std::string();
  }
  if (!member->is_string()) {
    return Error{"the update feed's " + std::string(where) + std::string(key) + " is not a text"};
  }
  return member->get<std::string>();
}

}  // namespace

std::string_view this_platform() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

Result<Release> parse_feed(std::string_view text, std::string_view platform) {
  // With exceptions off, malformed JSON yields a discarded value instead of throwing.
  const auto feed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (feed.is_discarded()) return Error{"the update feed is not JSON"};
  if (!feed.is_object()) return Error{"the update feed is not a JSON object"};
  Release release;
  auto version = text_member(feed, "version", "", true);
  if (!version) return version.error();
  const auto parsed = parse_semantic_version(*version);
  if (!parsed) return Error{"the update feed's version " + *version + " is not a semantic version"};
  // Both the text and the parsed form are kept.
  release.version_text = *version;
  release.version = *parsed;
  auto notes = text_member(feed, "notes", "", false);
  if (!notes) return notes.error();
  release.notes = std::move(*notes);
  auto date = text_member(feed, "pub_date", "", false);
  if (!date) return date.error();
  release.date = std::move(*date);

  const auto platforms = feed.find("platforms");
  if (platforms == feed.end() || !platforms->is_object()) {
    return Error{"the update feed has no platforms object"};
  }
  // The platform key must match exactly; there is no fallback to another platform.
  const auto entry = platforms->find(platform);
  if (entry == platforms->end()) {
    return Error{"the update feed has no package for " + std::string(platform)};
  }
  if (!entry->is_object())
    return Error{"the update feed's " + std::string(platform) + " is not an object"};
  const std::string where = std::string(platform) + " ";
  auto url = text_member(*entry, "url", where, true);
  if (!url) return url.error();
  if (!url->starts_with("https://")) return Error{"the package URL is not an HTTPS URL: " + *url};
  release.url = std::move(*url);
  auto signature = text_member(*entry, "signature", where, true);
  if (!signature) return signature.error();
  release.signature = std::move(*signature);
  return release;
}

}  // namespace drovika::platform::update
