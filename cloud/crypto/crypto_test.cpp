/*
 * Tests hashing, encoding, password and secret-file functions. Hashes are compared with published
 * vectors, random values by their form and by differing between calls, and secret files by their
 * content and mode on a real file system.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "cloud/crypto/hashing.hpp"
#include "cloud/crypto/passwords.hpp"
#include "cloud/crypto/secrets.hpp"

using namespace tessaray::cloud::crypto;
namespace fs = std::filesystem;

TEST(Hashing, PkceChallengeOfTheRfc7636Pair) {
  // RFC 7636, Appendix B.
  EXPECT_EQ(base64url(sha256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Hashing, HmacMatchesRfc4231Case2) {
  const std::string key = "Jefe";
  const auto mac = hmac_sha256(std::span{reinterpret_cast<const std::uint8_t*>(key.data()), key.size()},
                               "what do ya want for nothing?");
  EXPECT_EQ(hex(mac), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(Encoding, Base64urlRoundTripsAndRefusesForeignAlphabets) {
  // Chosen to use both characters that differ from plain base64: the text is -_8AEH4, where plain
  // base64 has + and /.
  const Bytes data{0xfb, 0xff, 0x00, 0x10, 0x7e};
  const auto text = base64url(data);
  EXPECT_EQ(text.find_first_of("+/="), std::string::npos);
  EXPECT_EQ(base64url_decode(text), data);
  EXPECT_EQ(base64url_decode("+/8"), std::nullopt);
  // Padding is refused too, although the two characters before it would decode by themselves.
  EXPECT_EQ(base64url_decode("AA=="), std::nullopt);
}

TEST(Hashing, UuidsAreVersion4) {
  const auto id = uuid_v4();
  ASSERT_EQ(id.size(), 36u);
  // Position 14 holds the version digit and position 19 the variant, whose two fixed top bits
  // allow only 8, 9, a or b.
  EXPECT_EQ(id[14], '4');
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
  EXPECT_NE(uuid_v4(), id);
}

TEST(Passwords, Argon2idVerifiesOnlyTheRightPassword) {
  const auto h = hash_password("correct horse");
  // rfind from position 0 tests for a prefix: the text must start with the algorithm's name.
  EXPECT_EQ(h.rfind("$argon2id$", 0), 0u);
  EXPECT_TRUE(verify_password(h, "correct horse"));
  EXPECT_FALSE(verify_password(h, "correct horse "));
}

// The random folder name keeps each test's files apart. The folder does not exist at first;
// load_or_create_secret makes it.
class Secrets : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("tx-secrets-" + uuid_v4());
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(Secrets, CreatedOwnerOnlyAndStableAcrossLoads) {
  const auto first = load_or_create_secret(dir / "secrets", "signing.key");
  EXPECT_EQ(first.size(), 32u);
  // The second load must read the file back; a newly made value would differ.
  EXPECT_EQ(load_or_create_secret(dir / "secrets", "signing.key"), first);
  EXPECT_NE(load_or_create_secret(dir / "secrets", "other.key"), first);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "secrets" / "signing.key").c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir / "secrets").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Secrets, ASecretOthersCanReadIsRefused) {
  load_or_create_secret(dir, "k");
  // Replaces the mode with 0440; the group's read bit alone must be enough to refuse the file.
  fs::permissions(dir / "k", fs::perms::owner_read | fs::perms::group_read);
  EXPECT_THROW(load_or_create_secret(dir, "k"), std::runtime_error);
}
