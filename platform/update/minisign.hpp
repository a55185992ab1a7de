#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "drovika/platform/result.hpp"

namespace drovika::platform::update {

// A minisign Ed25519 public key.
struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// A minisign signature file: the signature of the file (of its BLAKE2b-512 hash when
// pre-hashed, of the file itself in the legacy form) and the trusted comment with its own
// signature over both.
struct Signature {
  bool prehashed = true;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> comment_signature{};
};

// The key from the base64 text of a minisign public-key file (comment line, key line), or
// from its key line alone.
Result<PublicKey> parse_public_key(std::string_view text);

// The four lines of a .minisig file.
Result<Signature> parse_signature(std::string_view text);

// Checks the key id and the trusted comment's own signature, without the file: answers the
// trusted comment. It can be read before anything is downloaded.
Result<std::string> verify_trusted_comment(const PublicKey& key, const Signature& signature);

// Checks `file` against `signature` made with `key`: the key id first, then the file's
// signature, then the trusted comment's. Answers the trusted comment.
Result<std::string> verify_file(const PublicKey& key, const Signature& signature,
                                const std::filesystem::path& file);

}  // namespace drovika::platform::update
