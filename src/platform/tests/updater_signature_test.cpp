// Package signatures made by the real minisign tool, checked by the updater's verifier.
#include <gtest/gtest.h>

#include "platform/services/services.hpp"
#include "platform/tests/minisign_tool.hpp"
#include "platform/updater/minisign.hpp"

using namespace tessaray::platform;
using namespace tessaray::platform::updater;
using tessaray::testing::MinisignKey;
using tessaray::testing::read_text;
using tessaray::testing::TempDir;
using tessaray::testing::write_text;

namespace {

// Each test gets a fresh folder with a package file and a key named "release". `dir` is declared
// first because `key` and `package` are built from its path, and it is therefore destroyed last.
class Signatures : public ::testing::Test {
 protected:
  // The file has 300000 + 11 = 300011 bytes, more than four of the 65536-byte buffers in
  // blake2b_of, so the prehashed form is hashed over five reads.
  void SetUp() override { write_text(package, std::string(300000, 'x') + "the program"); }

  // Takes the route of a configured key and a manifest signature: the key file as base64, then the
  // signature text, then the file check. An error of any step comes back in the same form, so a
  // test compares a single string.
  std::expected<void, std::string> verify(const std::string& signature_text, const MinisignKey& trusted) {
    auto key = parse_public_key_base64(to_base64(trusted.public_text()));
    if (!key) return std::unexpected(key.error());
    auto sig = parse_signature_text(signature_text);
    if (!sig) return std::unexpected(sig.error());
    return verify_file(package, *sig, *key);
  }

  TempDir dir;
  MinisignKey key{dir.path(), "release"};
  std::filesystem::path package = dir / "tessaray.gz";
};

TEST_F(Signatures, PrehashedAndLegacyFormsVerify) {
  // False makes a signature over the BLAKE2b digest of the file, true one over the file's bytes;
  // verify_file has a branch for each.
  for (bool legacy : {false, true}) {
    std::string signature = key.sign(package, legacy);
    auto parsed = parse_signature(signature);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->prehashed, !legacy);
    EXPECT_EQ(parsed->trusted_comment, "release");
    // A manifest carries the signature file as base64 text; the file's own text is accepted too.
    EXPECT_TRUE(verify(to_base64(signature), key)) << legacy;
    EXPECT_TRUE(verify(signature, key)) << legacy;
  }
}

TEST_F(Signatures, TamperedPackageIsRefused) {
  for (bool legacy : {false, true}) {
    std::string signature = key.sign(package, legacy);
    std::string bytes = read_text(package);
    // One byte in the run of 'x' changes and the length stays the same, so only the content can
    // give the change away.
    bytes[1000] = 'y';
    write_text(package, bytes);
    auto result = verify(signature, key);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "signature: the package does not match its signature");
    // Writes the untouched package again for the second round. Otherwise that round would sign a
    // file that already has the 'y', the change would alter nothing, and verification would
    // succeed.
    SetUp();
  }
}

TEST_F(Signatures, TamperedTrustedCommentIsRefused) {
  std::string signature = key.sign(package, false, "version 0.3.5");
  auto at = signature.find("version 0.3.5");
  // The new text has the same 13 characters and the file still parses. The package's own signature
  // still holds as well, so the failure can only come from the global signature, which covers the
  // comment.
  signature.replace(at, 13, "version 9.9.9");
  auto result = verify(signature, key);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "signature: the trusted comment does not match its signature");
}

TEST_F(Signatures, AnotherKeyIsRefusedEvenUnderTheTrustedKeyId) {
  MinisignKey other(dir.path(), "other");
  std::string signature = other.sign(package);
  // The two key ids differ, so verify_file answers before it reads the package. Only the start of
  // the message is compared, since the rest names the ids.
  auto result = verify(signature, key);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("signature: the package was signed with another key"))
      << result.error();

  // The other key's signature relabelled with the trusted key's id still fails.
  auto forged = parse_signature(signature);
  auto trusted = parse_public_key(key.public_text());
  ASSERT_TRUE(forged && trusted);
  // Neither signature covers the key id, so copying it gets past the id comparison. The Ed25519
  // check against the trusted key then has to refuse the package.
  forged->key_id = trusted->key_id;
  auto relabelled = verify_file(package, *forged, *trusted);
  ASSERT_FALSE(relabelled);
  EXPECT_EQ(relabelled.error(), "signature: the package does not match its signature");
}

TEST_F(Signatures, KeyIdReadsAsMinisignPrintsIt) {
  auto parsed = parse_public_key(key.public_text());
  ASSERT_TRUE(parsed) << parsed.error();
  std::string first_line = key.public_text().substr(0, key.public_text().find('\n'));
  // The first line of the key file is the untrusted comment, which ends with the id as minisign
  // writes it. That gives an independent value to compare key_id_text with.
  EXPECT_TRUE(first_line.ends_with(key_id_text(parsed->key_id))) << first_line;
  EXPECT_EQ(to_base64(key.public_text()).size(), 152u);

  // minisign drops leading zeros ("F6713564F19AC2C" for 0x0F6713564F19AC2C).
  EXPECT_EQ(key_id_text({0x2C, 0xAC, 0x19, 0x4F, 0x56, 0x13, 0x67, 0x0F}), "F6713564F19AC2C");
  EXPECT_EQ(key_id_text({0x01, 0, 0, 0, 0, 0, 0, 0}), "1");
  EXPECT_EQ(key_id_text({}), "0");
}

TEST(SignatureTexts, MalformedInputsAreRefused) {
  struct Case {
    std::string text;
    std::string error;
  };
  // These 56 characters are 14 groups of four and decode to the 42 bytes a key line must have.
  const std::string key_line = "RWQ9paNiJN7K/Oo2D+LKq7eiuEPUg3mtrmHJDhAmO1M6VjBBNdDHWPLJ";
  // The rows follow the order of checks in parse_public_key: empty text, number of lines and
  // comment prefix, base64, then length. "RWQ9paNiJN7K" is valid base64, but its 12 characters
  // give only 9 bytes.
  for (const auto& [text, error] : std::vector<Case>{
           {"", "public key: empty"},
           {"untrusted comment: k\n" + key_line + "\nextra\n",
            "public key: expected an untrusted comment line and a key line"},
           {"comment\n" + key_line + "\n", "public key: expected an untrusted comment line and a key line"},
           {"untrusted comment: k\nnot base64!\n", "public key: not valid base64"},
           {"untrusted comment: k\nRWQ9paNiJN7K\n", "public key: expected 42 bytes, found 9"},
       }) {
    auto parsed = parse_public_key(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), error);
  }
  // The key line alone is accepted, without the comment line above it.
  EXPECT_TRUE(parse_public_key(key_line));
  // Here the outer base64 fails, before there is a key file to look at. The message is the same as
  // for a bad key line inside the file.
  EXPECT_EQ(parse_public_key_base64("%%%").error(), "public key: not valid base64");

  // The first row has two lines and fails on the line count, before anything is decoded. The
  // second has all four, so "RUQ=" is decoded to 2 bytes and refused; its last line is not
  // reached. "garbage" has no comment prefix and is not base64 either.
  for (const auto& [text, error] : std::vector<Case>{
           {"untrusted comment: s\nRUQ=\n",
            "signature: expected an untrusted comment, the signature, a trusted comment and the global "
            "signature"},
           {"untrusted comment: s\nRUQ=\ntrusted comment: t\nAAAA\n",
            "signature: expected 74 bytes, found 2"},
           {"garbage", "signature: neither a signature file nor its base64 text"},
       }) {
    auto parsed = parse_signature_text(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), error);
  }
}

}  // namespace
