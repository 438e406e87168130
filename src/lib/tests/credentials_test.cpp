/*
 * Exercises the credential store against real files in a temporary folder that each test gets for
 * itself. Tests either go through the store's own calls or plant and inspect the file directly,
 * which lets them check exact bytes, permissions and error prefixes. The later tests cover the two
 * ordering promises: a sign-out beats a save that began before it, and concurrent saves and reads
 * see whole files.
 */
#include "lib/credentials.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using tessaray::lib::CredentialStore;
using tessaray::lib::StoredCredentials;

namespace {

class CredentialStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests running in parallel out of each other's folders.
    root_ = fs::temp_directory_path() / ("tx-cred-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A leftover folder from an earlier process with the same id would otherwise leak its files
    // into this test.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path file() const { return root_ / "Tessaray" / "credentials"; }
  void put(const std::string& text) {
    fs::create_directories(file().parent_path());
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the store reads it.
    std::ofstream(file(), std::ios::binary) << text;
  }
  std::string content() const {
    std::ifstream in(file(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path root_;
  // The lambda reads root_ on each call, not when the store is built, so it sees the path that
  // SetUp assigns later.
  CredentialStore store_{[this] { return std::optional<fs::path>(root_); }};
};

TEST_F(CredentialStoreTest, NoFileReadsAsNothingAndDeletesFine) {
  auto read = store_.read();
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, StoredCredentials{});
  EXPECT_TRUE(store_.remove());
}

TEST_F(CredentialStoreTest, FilesWithoutOurKeysReadAsNothing) {
  // An empty file, blank lines and valid TOML with only foreign keys all count as "no
  // credentials", not as errors.
  for (std::string text : {"", "\n\n", "other = \"x\"\n[section]\nkey = 1\n"}) {
    put(text);
    auto read = store_.read();
    ASSERT_TRUE(read) << text << ": " << read.error();
    EXPECT_EQ(*read, StoredCredentials{}) << text;
  }
}

TEST_F(CredentialStoreTest, BadFilesAreParseErrors) {
  // The cases are a number in place of a string, a key defined twice, which TOML forbids, an array
  // in place of a string, and text that is not TOML.
  for (std::string text : {"access_token = 42\n", "access_token = \"a\"\naccess_token = \"b\"\n",
                           "refresh_token = [\"x\"]\n", "this is not toml"}) {
    put(text);
    auto read = store_.read();
    ASSERT_FALSE(read) << text;
    EXPECT_TRUE(read.error().starts_with("parse credentials TOML: ")) << read.error();
  }
  // These bytes are not valid UTF-8, and that is reported as a failure of the read step, not of
  // parsing.
  put("access_token = \"\xff\xfe\"\n");
  auto read = store_.read();
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().starts_with("read credentials file: ")) << read.error();
  EXPECT_NE(read.error().find("UTF-8"), std::string::npos);
}

TEST_F(CredentialStoreTest, SaveCreatesFolderKeepsTextsUntrimmedAndRoundTrips) {
  ASSERT_FALSE(fs::exists(root_ / "Tessaray"));
  // Quotes, backslashes, newlines and non-ASCII must survive the TOML round trip.
  std::string access = "  acc\"ess\\tok\nen é  ", refresh = "\trefresh ", expiry = "";
  auto saved = store_.save_tokens(access, refresh, expiry);
  ASSERT_TRUE(saved) << saved.error();
  auto read = store_.read();
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->access_token, access);
  EXPECT_EQ(read->refresh_token, refresh);
  // An empty expiry comes back as a present, empty string; an absent key would be nullopt and fail
  // this comparison.
  EXPECT_EQ(read->access_token_expires_at, "");
  // Only the owner may read the tokens; no temporary file is left behind.
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  // One directory entry means the credentials file alone.
  EXPECT_EQ(std::distance(fs::directory_iterator(file().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(CredentialStoreTest, WritesKeysInFixedOrderAndReplacesRatherThanMerges) {
  put("extra = \"keep?\"\naccess_token = \"old\"\n");
  ASSERT_TRUE(store_.save_tokens("a", "r", "2030-01-01T00:00:00Z"));
  EXPECT_EQ(
      content(),
      "access_token = \"a\"\nrefresh_token = \"r\"\naccess_token_expires_at = \"2030-01-01T00:00:00Z\"\n");
  // Unlike save_tokens, write accepts a record without an access token and leaves the absent keys
  // out of the file.
  ASSERT_TRUE(store_.write(StoredCredentials{std::nullopt, "only", std::nullopt}));
  EXPECT_EQ(content(), "refresh_token = \"only\"\n");
}

TEST_F(CredentialStoreTest, BlankTokensAreRefusedAndTheFileIsUnchanged) {
  ASSERT_TRUE(store_.save_tokens("a", "r", "e"));
  const std::string before = content();
  // Blank goes beyond ASCII: the last pair's refresh token is a no-break space followed by an
  // ideographic space.
  for (auto [access, refresh] : std::vector<std::pair<std::string, std::string>>{
           {"a", "   "}, {"", "r"}, {"a", ""}, {"\t\n", "r"}, {"a", "\u00A0\u3000"}}) {
    auto saved = store_.save_tokens(access, refresh, "e");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "access_token and refresh_token must be non-empty");
    EXPECT_EQ(content(), before);
  }
}

TEST_F(CredentialStoreTest, DeleteRemovesTheFileButKeepsTheFolder) {
  ASSERT_TRUE(store_.save_tokens("a", "r", "e"));
  ASSERT_TRUE(store_.remove());
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_TRUE(fs::is_directory(file().parent_path()));
  EXPECT_EQ(*store_.read(), StoredCredentials{});
}

TEST_F(CredentialStoreTest, FailuresNameTheStep) {
  // With no configuration directory, each operation returns the locate error without a step
  // prefix.
  CredentialStore nowhere([] { return std::optional<fs::path>(); });
  EXPECT_EQ(nowhere.read().error(), "could not resolve OS config directory");
  EXPECT_EQ(nowhere.save_tokens("a", "r", "").error(), "could not resolve OS config directory");
  EXPECT_EQ(nowhere.remove().error(), "could not resolve OS config directory");

  std::ofstream(root_ / "Tessaray") << "a file where the folder should be";
  auto saved = store_.save_tokens("a", "r", "");
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("create parent dir: ")) << saved.error();

  // The plain file from the previous step has to go first, or the folders below could not be
  // created.
  fs::remove(root_ / "Tessaray");
  fs::create_directories(file());  // a folder where the file should be
  // The inner folder matters because std::filesystem::remove would delete an empty folder just
  // like a file.
  fs::create_directories(file() / "inside");
  auto removed = store_.remove();
  ASSERT_FALSE(removed);
  EXPECT_TRUE(removed.error().starts_with("delete credentials file: ")) << removed.error();
  auto written = store_.save_tokens("a", "r", "");
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("write credentials file: ")) << written.error();
  auto read = store_.read();
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().starts_with("read credentials file: ")) << read.error();
}

TEST_F(CredentialStoreTest, ASaveStartedBeforeASignOutDoesNotWriteTokensBack) {
  ASSERT_TRUE(store_.save_tokens("a", "r", "e"));
  auto generation = store_.generation();  // a refresh starts
  ASSERT_TRUE(store_.remove());           // the user signs out meanwhile
  // The generation was taken before the delete, so it is out of date and the new tokens must not
  // reach the disk.
  auto saved = store_.save_tokens_if_current(generation, "a2", "r2", "e2");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "signed out during sign-in or refresh");
  EXPECT_FALSE(fs::exists(file()));
  // A flow that started after the sign-out saves normally.
  EXPECT_TRUE(store_.save_tokens_if_current(store_.generation(), "a3", "r3", "e3"));
  EXPECT_EQ(store_.read()->access_token, "a3");
}

// Four writers make 50 saves each while a reader makes 100 reads. The std::jthread destructors
// join them all before the test body ends, so TearDown cannot delete the folder under a running
// thread.
TEST_F(CredentialStoreTest, ConcurrentWritersNeverLeaveADamagedFile) {
  std::vector<std::jthread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([this, t] {
      for (int i = 0; i < 50; ++i) {
        std::string v = std::to_string(t) + "-" + std::to_string(i);
        // A failed ASSERT returns from this lambda only, which ends one writer and leaves the
        // others running.
        ASSERT_TRUE(store_.save_tokens("access-" + v, "refresh-" + v, "e"));
      }
    });
  std::jthread reader([this] {
    for (int i = 0; i < 100; ++i) {
      auto read = store_.read();
      ASSERT_TRUE(read) << read.error();
      // The reader may get in before the first save, when an empty record is correct.
      if (read->access_token) {
        // Cuts off "access-" (7 characters) and "refresh-" (8), so "access-2-17" and
        // "refresh-2-17" both leave "2-17". Different remainders would mean that one read mixed
        // two saves.
        EXPECT_EQ(read->access_token->substr(7), read->refresh_token->substr(8));
      }
    }
  });
}

}  // namespace
