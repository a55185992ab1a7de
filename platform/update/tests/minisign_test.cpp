/*
 * Tests minisign support. parse_public_key and parse_signature read the tool's files, and
 * verify_file checks a package against a key and a signature, answering the signature's trusted
 * comment. The fixture makes two key pairs with the minisign command-line tool, so the parsers are
 * tried on the tool's own output. sign() signs the package with either key, in the prehashed form
 * or the legacy one.
 */
#include <sodium.h>

#include <gtest/gtest.h>

#include "scratch.hpp"
#include "update/minisign.hpp"

namespace drovika::platform::update {
namespace {

using testing::read_file;
using testing::run;
using testing::Scratch;
using testing::write_file;

std::string base64(const std::string& text) {
  // The length libsodium reports includes the terminating NUL, which the resize below drops.
  std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                    text.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// Two key pairs made with the minisign tool, and a package file.
class MinisignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Initialisation must succeed before any other libsodium call; a negative answer is a failure.
    ASSERT_GE(sodium_init(), 0);
    for (const char* name : {"ours", "theirs"}) {
      // -W makes keys without a password, so signing never prompts; -f overwrites earlier files.
      run("minisign -G -W -f -p " + (scratch / (std::string(name) + ".pub")).string() + " -s " +
          (scratch / (std::string(name) + ".key")).string());
    }
    write_file(package, "the package's bytes\n");
  }

  // Signs the package; `legacy` makes a signature over the file itself.
  Signature sign(const std::string& key, bool legacy = false) {
    const auto sig = scratch / "package.minisig";
    // -l asks for the legacy form; -t sets the trusted comment that verify_file answers.
    run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " +
        (scratch / (key + ".key")).string() + " -m " + package.string() + " -x " + sig.string() +
        " -t 'drovika-merchant 0.3.0'");
    auto parsed = parse_signature(read_file(sig));
    EXPECT_TRUE(parsed) << parsed.error().message;
    return *parsed;
  }

  PublicKey key(const std::string& name) {
    // parse_public_key is given the whole .pub file, comment line included, as base64.
    auto parsed = parse_public_key(base64(read_file(scratch / (name + ".pub"))));
    EXPECT_TRUE(parsed) << parsed.error().message;
    return *parsed;
  }

  Scratch scratch;
  std::filesystem::path package = scratch / "package.tar.gz";
};

TEST_F(MinisignTest, AcceptsPrehashedAndLegacySignaturesAndAnswersTheTrustedComment) {
  // An empty file too: in the legacy form its message is empty.
  for (const std::string contents : {"the package's bytes\n", ""}) {
    write_file(package, contents);
    for (const bool legacy : {false, true}) {
      const auto signature = sign("ours", legacy);
      // Only the default, non-legacy signature is marked prehashed.
      EXPECT_EQ(signature.prehashed, !legacy);
      const auto verified = verify_file(key("ours"), signature, package);
      ASSERT_TRUE(verified) << verified.error().message << " (" << contents.size() << " bytes)";
      EXPECT_EQ(*verified, "drovika-merchant 0.3.0");
    }
  }
}

TEST_F(MinisignTest, TheKeyLineAloneIsAKeyToo) {
  const std::string file = read_file(scratch / "ours.pub");
  // The .pub file's second line on its own, without the comment line before it.
  const auto line = file.substr(file.find('\n') + 1, 56);
  const auto parsed = parse_public_key(line);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->key, key("ours").key);
}

TEST_F(MinisignTest, RefusesAnotherKeyATamperedFileAndATamperedComment) {
  const auto signature = sign("ours");
  // The key ids differ, which gives its own message.
  const auto other = verify_file(key("theirs"), signature, package);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().message, "the package is signed with another key");

  // The other key's id with our key's bytes: the signature itself must not hold.
  PublicKey forged = key("theirs");
  forged.key_id = key("ours").key_id;
  EXPECT_EQ(verify_file(forged, signature, package).error().message,
            "the package does not match its signature");

  Signature commented = signature;
  // The trusted comment is covered by a signature of its own, so an altered comment is refused
  // with a separate message even though the package still matches.
  commented.trusted_comment = "drovika-merchant 9.9.9";
  EXPECT_EQ(verify_file(key("ours"), commented, package).error().message,
            "the signature's trusted comment is not signed with the update key");

  write_file(package, "the package's bytes, changed\n");
  EXPECT_EQ(verify_file(key("ours"), signature, package).error().message,
            "the package does not match its signature");
}

TEST_F(MinisignTest, RefusesMalformedSignaturesAndKeys) {
  sign("ours");
  const std::string good = read_file(scratch / "package.minisig");
  // Answers line n of the signature file, counting from 0, without its newline.
  const auto line = [&](int n) {
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) start = good.find('\n', start) + 1;
    return good.substr(start, good.find('\n', start) - start);
  };
  // The texts are: empty; only the first two lines; a wrong first line; an undecodable signature
  // line; a wrong trusted-comment line; a cut signature; and a cut global signature.
  for (const std::string& text :
       {std::string(), line(0) + "\n" + line(1) + "\n",
        "x\n" + line(1) + "\n" + line(2) + "\n" + line(3),
        line(0) + "\n!!!\n" + line(2) + "\n" + line(3),
        line(0) + "\n" + line(1) + "\nx\n" + line(3),
        line(0) + "\n" + line(1).substr(0, 40) + "\n" + line(2) + "\n" + line(3),
        line(0) + "\n" + line(1) + "\n" + line(2) + "\n" + line(3).substr(0, 20)}) {
    EXPECT_FALSE(parse_signature(text)) << text;
  }
  EXPECT_TRUE(parse_signature(good));
  // Keys: empty, a short base64 text, a file with only its comment line, and one whose second line
  // is too short for a key.
  for (const std::string& text :
       {std::string(), std::string("a2V5"), base64("untrusted comment: x\n"),
        base64("untrusted comment: x\nRWQ=\n")}) {
    EXPECT_FALSE(parse_public_key(text)) << text;
  }
}

}  // namespace
}  // namespace drovika::platform::update
