/*
 * Parses minisign public keys and .minisig signatures and checks a downloaded file against them
 * with libsodium. parse_public_key and parse_signature turn text into PublicKey and Signature
 * through the shared base64 and line helpers. verify_file reads or hashes the file through
 * signed_message and checks its Ed25519 signature, then ends in verify_trusted_comment, which
 * answers the comment only once its own signature holds. Both verifiers start libsodium first.
 */
#include "minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <vector>

namespace drovika::platform::update {
namespace {

// Decoded sizes: a two-byte algorithm tag and an eight-byte key id, then the 32-byte key or the
// 64-byte signature. This is why the copies below read at offsets 2 and 10.
constexpr std::size_t kKeyBytes = 2 + 8 + 32;
constexpr std::size_t kSignatureBytes = 2 + 8 + 64;

// sodium_init runs once, on the first call, through the function-local static, and later calls
// reuse its answer.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // An empty text would hand libsodium a null buffer, which it may not take.
  if (text.empty()) return std::vector<std::uint8_t>{};
  // Base64 always decodes to fewer bytes than it has characters, so text.size() is room enough,
  // and the vector is cut to the decoded length afterward.
  std::vector<std::uint8_t> bytes(text.size());
  std::size_t length = 0;
  const char* end = nullptr;
  // No characters are ignored and `end` must reach the text's end, so a trailing newline, blank or
  // other stray character fails the whole text.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                        &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return Error{"not base64"};
  }
  bytes.resize(length);
  return bytes;
}

std::string_view without_carriage_return(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Splits at each newline and drops one carriage return per line. A final newline adds no empty
// line, so "a\nb\n" gives two lines while "a\n\nb" gives three, the middle one empty.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(without_carriage_return(text.substr(0, end)));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& target, const std::vector<std::uint8_t>& bytes,
               std::size_t offset) {
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), N, target.begin());
}

// Only the 42 decoded bytes of a key tagged 'E' 'd' pass. A decode failure, a wrong size or
// another tag all give the same error.
Result<PublicKey> key_from_line(std::string_view line) {
  const auto bytes = decode_base64(line);
  if (!bytes || bytes->size() != kKeyBytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    return Error{"the update key is not a minisign Ed25519 public key"};
  }
  PublicKey key;
  copy_into(key.key_id, *bytes, 2);
  copy_into(key.key, *bytes, 10);
  return key;
}

// BLAKE2b-512 of the file, or the file itself for the legacy form.
Result<std::vector<std::uint8_t>> signed_message(const std::filesystem::path& file,
                                                 bool prehashed) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{"cannot read the downloaded package"};
  std::vector<std::uint8_t> message;
  crypto_generichash_state state;
  if (prehashed) crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  // The last read stops short at end of file and ends the loop, but its gcount bytes are still
  // used first.
  std::vector<char> chunk(1 << 16);
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto count = static_cast<std::size_t>(in.gcount());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(chunk.data());
    if (prehashed) {
      crypto_generichash_update(&state, bytes, count);
    } else {
      message.insert(message.end(), bytes, bytes + count);
    }
  }
  // End of file leaves only eof and fail set; bad marks a real read error, which must not pass as
  // a short file.
  if (in.bad()) return Error{"cannot read the downloaded package"};
  if (prehashed) {
    message.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash_final(&state, message.data(), message.size());
  }
  return message;
}

}  // namespace

Result<PublicKey> parse_public_key(std::string_view text) {
  const auto lines = lines_of(text);
  // A bare key line is 56 characters, since 42 bytes encode to exactly 56 base64 characters.
  // Anything else is taken as the base64 of a whole key file, with only a final carriage return
  // removed.
  if (lines.size() == 1 && lines[0].size() == 56) return key_from_line(lines[0]);
  const auto file = decode_base64(without_carriage_return(text));
  if (!file) return Error{"the update key is not a minisign public key"};
  const auto file_lines =
      lines_of(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
  if (file_lines.size() != 2 || !file_lines[0].starts_with("untrusted comment:")) {
    return Error{"the update key is not a minisign public-key file"};
  }
  return key_from_line(file_lines[1]);
}

Result<Signature> parse_signature(std::string_view text) {
  const auto lines = lines_of(text);
  constexpr std::string_view kTrusted = "trusted comment: ";
  // The lines are the untrusted comment, the signature body, the trusted comment, and the base64
  // signature over the body's signature and that comment.
  if (lines.size() != 4 || !lines[0].starts_with("untrusted comment:") ||
      !lines[2].starts_with(kTrusted)) {
    return Error{"the package signature is not a minisign signature"};
  }
  const auto body = decode_base64(lines[1]);
  const auto comment_signature = decode_base64(lines[3]);
  // 'Ed' marks the legacy form, signed over the file itself, and 'ED' the pre-hashed form.
  if (!body || body->size() != kSignatureBytes || (*body)[0] != 'E' ||
      ((*body)[1] != 'd' && (*body)[1] != 'D') || !comment_signature ||
      comment_signature->size() != 64) {
    return Error{"the package signature is not a minisign signature"};
  }
  Signature signature;
  signature.prehashed = (*body)[1] == 'D';
  copy_into(signature.key_id, *body, 2);
  copy_into(signature.signature, *body, 10);
  signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  copy_into(signature.comment_signature, *comment_signature, 0);
  return signature;
}

Result<std::string> verify_trusted_comment(const PublicKey& key, const Signature& signature) {
  if (!sodium_ready()) return Error{"the signature library cannot start"};
  if (signature.key_id != key.key_id) return Error{"the package is signed with another key"};
  // The comment's signature covers the file's 64-byte signature followed by the comment text, so
  // the comment cannot be carried over to another signature.
  std::vector<std::uint8_t> commented(signature.signature.begin(), signature.signature.end());
  commented.insert(commented.end(), signature.trusted_comment.begin(),
                   signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.comment_signature.data(), commented.data(),
                                  commented.size(), key.key.data()) != 0) {
    return Error{"the signature's trusted comment is not signed with the update key"};
  }
  return signature.trusted_comment;
}

Result<std::string> verify_file(const PublicKey& key, const Signature& signature,
                                const std::filesystem::path& file) {
  if (!sodium_ready()) return Error{"the signature library cannot start"};
  if (signature.key_id != key.key_id) return Error{"the package is signed with another key"};
  const auto message = signed_message(file, signature.prehashed);
  if (!message) return message.error();
  // An empty file signed in the legacy form is an empty message, whose data() may be null.
  static constexpr std::uint8_t kNoByte = 0;
  const std::uint8_t* bytes = message->empty() ? &kNoByte : message->data();
  if (crypto_sign_verify_detached(signature.signature.data(), bytes, message->size(),
                                  key.key.data()) != 0) {
    return Error{"the package does not match its signature"};
  }
  // The trusted comment comes back only after the file's own signature matched.
  return verify_trusted_comment(key, signature);
}

}  // namespace drovika::platform::update
