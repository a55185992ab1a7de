/*
 * Builds the trusted comment a release is signed with, and checks a verified comment word by word
 * against the announced version and platform.
 */
#include "release_comment.hpp"

#include <vector>

#include "installed_tree.hpp"

namespace drovika::platform::update {
namespace {

// Split at every blank: two blanks in a row, or one at an end, make an empty word.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  for (;;) {
    const auto end = text.find(' ');
    words.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return words;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

std::string release_comment(std::string_view version, std::string_view platform) {
  return std::string(kTreeExecutable) + " " + std::string(version) + " " + std::string(platform);
}

Status check_release_comment(std::string_view comment, std::string_view version,
                             std::string_view platform) {
  // Example: "drovika-merchant  x" splits into three words with an empty middle one, so the count
  // passes but the empty-word check refuses it. A trailing blank gives four words and fails the
  // count.
  const auto words = words_of(comment);
  if (words.size() != 3 || words[0] != kTreeExecutable || words[1].empty() || words[2].empty()) {
    return Error{"the signature's trusted comment names no release (\"" + std::string(comment) +
                 "\"; expected \"" + release_comment(version, platform) + "\")"};
  }
  // The shape is checked first, so a malformed comment gets one message; only then are version and
  // platform compared, each with its own error.
  if (words[1] != version) {
    return Error{"the package is signed as version " + std::string(words[1]) +
                 ", not the announced " + std::string(version)};
  }
  if (words[2] != platform) {
    return Error{"the package is signed for " + std::string(words[2]) + ", not for " +
                 std::string(platform)};
  }
  return Status::ok();
}

}  // namespace drovika::platform::update
