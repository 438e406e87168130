// Release manifests and the ordering of versions that decides whether an update is offered.
#include <gtest/gtest.h>

#include "platform/updater/manifest.hpp"
#include "platform/updater/version.hpp"

using namespace tessaray::platform::updater;

namespace {

// Both texts of a row go through parse_version, and the sign of their comparison must equal
// `order`. A row is compared in one direction only, a against b.
TEST(Versions, OrderedBySemanticVersionPrecedence) {
  struct Case {
    const char *a, *b;
    int order;  // sign of a <=> b
  };
  // Several rows would come out wrong if compared as text: "0.3.10" would sort before "0.3.9" and
  // "beta.11" before "beta.2", while as numbers 10 is above 9 and 11 above 2. The pair
  // "1.0.0-alpha" and "1.0.0-alpha.1" pins that, with equal leading identifiers, the shorter list
  // comes first.
  for (const auto& [a, b, order] : std::vector<Case>{
           {"0.3.4", "0.3.4", 0},
           {"0.3.5", "0.3.4", 1},
           {"0.3.10", "0.3.9", 1},  // numbers, not text
           {"0.10.0", "0.9.9", 1},
           {"1.0.0", "0.99.99", 1},
           {"v0.3.5", "0.3.5", 0},
           {"0.3.5+build.7", "0.3.5", 0},  // build metadata does not count
           {"0.3.5-beta", "0.3.5", -1},    // a pre-release comes before its release
           {"0.3.5-beta", "0.3.4", 1},
           {"1.0.0-alpha", "1.0.0-alpha.1", -1},
           {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},  // numeric identifiers before alphanumeric
           {"1.0.0-beta.2", "1.0.0-beta.11", -1},
           {"1.0.0-rc.1", "1.0.0-beta.11", 1},
       }) {
    auto va = parse_version(a), vb = parse_version(b);
    // Both results are dereferenced on the next line, which is undefined without a value, so an
    // unparsable row ends the test here.
    ASSERT_TRUE(va && vb) << a << " " << b;
    auto c = *va <=> *vb;
    // The result of <=> can only be compared with 0, so it is folded to -1, 0 or 1 to match the
    // table.
    EXPECT_EQ(c < 0 ? -1 : c > 0 ? 1 : 0, order) << a << " vs " << b;
  }
}

TEST(Versions, MalformedVersionsAreRefused) {
  // The texts have too few or too many parts, leading zeros (also in a numeric pre-release
  // identifier, "1.2.3-01"), empty identifiers or a trailing blank. The last shows that
  // parse_version does not trim; reported_version strips trailing blanks itself before calling it.
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-a..b", "1.2.3-01",
                           "1.2.3+", "-1.2.3", "1.2.3 "}) {
    auto v = parse_version(text);
    EXPECT_FALSE(v) << '"' << text << '"';
    // error() may only be read when there is no value. The guard lets the loop go on to the
    // remaining texts after a failed expectation.
    if (!v) {
      // The wording is pinned because parse_manifest puts this message behind "version: ", as the
      // "bad version" row below expects.
      EXPECT_EQ(v.error(), std::string("not a semantic version: \"") + text + "\"");
    }
  }
  // text() gives back the build metadata too, although it plays no part in the ordering.
  EXPECT_EQ(parse_version("1.2.3-rc.1+b.2")->text(), "1.2.3-rc.1+b.2");
}

// A row fills either `url` or `error`; an empty `error` means that a package must be found.
TEST(Manifests, ShapesTheUpdaterReads) {
  struct Case {
    const char* name;
    std::string body;
    std::string url;    // of this build's package, or empty when there is none
    std::string error;  // of reading the manifest, or of finding the package
  };
  for (
      const auto& c : std::vector<Case>{
          {"per platform",
           R"({"version":"0.3.5","notes":"n","pub_date":"2026-12-01T10:00:00Z","platforms":{
               "windows-x86_64":{"url":"https://h/w","signature":"sw"},
               "linux-x86_64":{"url":"https://h/l","signature":"sl"}}})",
           "https://h/l", ""},
          {"top level", R"({"version":"0.3.5","url":"https://h/any","signature":"s"})", "https://h/any", ""},
          {"platform wins over top level",
           R"({"version":"0.3.5","url":"https://h/any","signature":"s",
               "platforms":{"linux-x86_64":{"url":"https://h/l","signature":"sl"}}})",
           "https://h/l", ""},
          {"other platforms only",
           R"({"version":"0.3.5","platforms":{"windows-x86_64":{"url":"https://h/w","signature":"s"}}})", "",
           "the update manifest has no package for this platform (linux-x86_64)"},
          {"another platform's entry is not checked",
           R"({"version":"0.3.5","platforms":{"darwin-aarch64":7,"linux-x86_64":{"url":"u","signature":"s"}}})",
           "u", ""},
          {"not JSON", "<html>", "", "read update manifest: not valid JSON"},
          {"not an object", "[]", "", "read update manifest: expected a JSON object"},
          {"no version", R"({"platforms":{}})", "", "read update manifest: version: missing"},
          {"bad version", R"({"version":"latest"})", "",
           "read update manifest: version: not a semantic version: \"latest\""},
          {"notes not text", R"({"version":"0.3.5","notes":5})", "",
           "read update manifest: notes: expected a text"},
          {"platforms not an object", R"({"version":"0.3.5","platforms":[]})", "",
           "read update manifest: platforms: expected an object keyed by target"},
          {"signature missing", R"({"version":"0.3.5","platforms":{"linux-x86_64":{"url":"u"}}})", "",
           "read update manifest: platforms.linux-x86_64.signature: missing"},
          {"url not text", R"({"version":"0.3.5","platforms":{"linux-x86_64":{"url":1,"signature":"s"}}})",
           "", "read update manifest: platforms.linux-x86_64.url: expected a text"},
          {"top-level url without signature", R"({"version":"0.3.5","url":"u"})", "",
           "read update manifest: signature: missing"},
      }) {
    auto m = parse_manifest(c.body);
    // A parse error and a package_for error end up in one result, so one error column serves both.
    // "signature missing" already fails in parse_manifest, while "other platforms only" parses and
    // fails in package_for.
    std::expected<PackageRef, std::string> package =
        m ? m->package_for(this_target) : std::expected<PackageRef, std::string>(std::unexpected(m.error()));
    if (c.error.empty()) {
      // The streamed message is evaluated only when the assertion fails, so error() is not called
      // on a result that holds a package.
      ASSERT_TRUE(package) << c.name << ": " << package.error();
      EXPECT_EQ(package->url, c.url) << c.name;
    } else {
      ASSERT_FALSE(package) << c.name;
      EXPECT_EQ(package.error(), c.error) << c.name;
    }
  }
}

TEST(Manifests, OptionalMembers) {
  // Neither manifest in this test names a package. Parsing accepts that; the lack of one shows
  // only when package_for is asked.
  auto full =
      parse_manifest(R"({"version":"v0.3.5","notes":"Faster exports","pub_date":"2026-12-01T10:00:00Z"})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->version_text, "v0.3.5");
  // The leading "v" stays in version_text but makes no difference to the parsed version.
  EXPECT_EQ(full->version, *parse_version("0.3.5"));
  EXPECT_EQ(full->notes, "Faster exports");
  EXPECT_EQ(full->pub_date, "2026-12-01T10:00:00Z");
  // `notes` is null and `pub_date` is absent; both have to give an empty optional, not an error.
  auto bare = parse_manifest(R"({"version":"0.3.5","notes":null})");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->notes);
  EXPECT_FALSE(bare->pub_date);
}

}  // namespace
