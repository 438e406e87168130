/*
 * Checks two gates, one for web addresses matched against patterns and one for file paths resolved
 * against folders. The main tests feed tables of input and expected verdict to `allows` and print
 * the input on a mismatch. The path tests run on a folder tree with symbolic links that is rebuilt
 * on disk for each test, because the verdict depends on where a path leads, not on how it is
 * spelled.
 */
#include "platform/permissions.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace tessaray::platform;

TEST(HttpAllowList, ExactSchemeAndHostAnyPathUnderThePattern) {
  // A port of `*` admits an address with or without a port. A pattern without one means the
  // scheme's default, so :443 passes for https and :8443 does not. `*.` stands for exactly one
  // label: eu.cdn passes, a.b.cdn and plain cdn do not.
  HttpAllowList list({"http://127.0.0.1:*", "http://localhost:*", "https://api.tessaray.app",
                      "https://projects.storage.tessaray.app", "https://*.cdn.example.org",
                      "https://files.example.org/pub"});
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:8787/v2/projects", true},
      {"http://127.0.0.1/", true},
      {"http://localhost:1", true},
      {"https://api.tessaray.app/v2/x?y=1", true},
      {"https://API.Tessaray.app/v2", true},
      {"https://api.tessaray.app:443/v2", true},
      {"https://api.tessaray.app", true},
      {"https://projects.storage.tessaray.app/k/a.kmz?X-Sig=abc", true},
      {"https://eu.cdn.example.org/a", true},
      {"https://files.example.org/pub/a.zip", true},
      {"https://files.example.org/pub", true},
      // look-alikes and prefix tricks
      {"https://api.tessaray.app.evil.test/v2", false},
      {"https://evil.test/api.tessaray.app", false},
      {"https://api.tessaray.app@evil.test/", false},
      {"https://evil.test\\@api.tessaray.app/", false},
      {"https://xapi.tessaray.app/", false},
      {"https://api.tessaray.app./", false},
      {"https://a.b.cdn.example.org/", false},
      {"https://cdn.example.org/", false},
      {"https://files.example.org/public/a", false},
      {"https://files.example.org/pub/../secret", false},
      // wrong scheme or port
      {"http://api.tessaray.app/v2", false},
      {"https://api.tessaray.app:8443/v2", false},
      {"https://127.0.0.1:8787/", false},
      {"http://127.0.0.2:8787/", false},
      {"http://127.0.0.1:99999/", false},
      {"ftp://127.0.0.1/", false},
      {"file:///etc/passwd", false},
      {"http:/127.0.0.1/", false},
      {"http://127.0.0.1:80 /", false},
      {"", false},
  };
  for (auto [url, allowed] : cases) EXPECT_EQ(list.allows(url), allowed) << url;
}

TEST(HttpAllowList, ParsedAddressIsWhatTheClientConnectsTo) {
  auto url = parse_url("HTTPS://Api.Example.com/v2/a?b=c#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->host, "api.example.com");
  EXPECT_EQ(url->port, 443);
  EXPECT_EQ(url->target, "/v2/a?b=c");
  // A query straight after the port still needs a path in the request line, so `?q` becomes `/?q`.
  EXPECT_EQ(parse_url("http://h:81?q")->target, "/?q");
}

class PathScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's tree.
    root_ = fs::temp_directory_path() / ("tx-scope-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "home" / "Documents");
    fs::create_directories(root_ / "elsewhere");
    // Begins with the letters of "home", so comparing paths as plain strings would let it through.
    fs::create_directories(root_ / "homework");
    fs::create_symlink(root_ / "elsewhere", root_ / "home" / "link-out");
    // f.txt is never created: a link must be followed even when its target does not exist.
    fs::create_symlink(root_ / "elsewhere" / "f.txt", root_ / "home" / "file-link-out");
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(PathScopeTest, OnlyPathsThatResolveUnderAFolderAreAllowed) {
  PathScope scope({root_ / "home"});
  const std::pair<fs::path, bool> cases[] = {
      {root_ / "home" / "a.dxf", true},
      {root_ / "home" / "Documents" / "new" / "b.pdf", true},
      {root_ / "home" / "Documents" / ".." / "c.csv", true},
      {root_ / "home", true},
      {root_ / "home" / ".." / "elsewhere" / "x", false},
      {root_ / "home" / "Documents" / ".." / ".." / "elsewhere" / "x", false},
      {root_ / "home" / "missing" / ".." / ".." / "elsewhere" / "x", false},
      {root_ / "home" / "link-out" / "x", false},
      {root_ / "home" / "file-link-out", false},
      {root_ / "homework" / "x", false},
      {"relative/path", false},
      {"/etc/passwd", false},
  };
  for (const auto& [path, allowed] : cases) EXPECT_EQ(scope.allows(path), allowed) << path;
}

TEST_F(PathScopeTest, PickedPathsAreAllowedExactlyAndPickedFoldersWithTheirContent) {
  PathScope scope({root_ / "home"});
  fs::path out = root_ / "elsewhere" / "export.dxf";
  EXPECT_FALSE(scope.allows(out));
  // The file need not exist yet, as with an export about to be written.
  scope.allow_picked(out);
  EXPECT_TRUE(scope.allows(out));
  EXPECT_FALSE(scope.allows(root_ / "elsewhere" / "other.dxf"));
  EXPECT_FALSE(scope.allows(root_ / "elsewhere" / "export.dxf.bak"));

  scope.allow_picked(root_ / "homework");
  EXPECT_TRUE(scope.allows(root_ / "homework" / "a" / "b.txt"));
  EXPECT_FALSE(scope.allows(root_ / "homework" / ".." / "elsewhere" / "z"));
}
