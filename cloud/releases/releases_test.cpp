// The release host: releases published with the command while the server runs, the newest
// one's manifest and its package.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <fstream>
#include <future>

#include "cloud/releases/release_version.hpp"
#include "cloud/server/test_cloud.hpp"

using namespace tessaray::cloud;
namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

const std::string signature_text =
    "untrusted comment: signature from minisign secret key\n"
    "RUQ9paNiJN7K/FyA0OrBQJY6OBvyAD1HXq4KpovhReRdJbtOQ6krUpizXqaCPdu/CvtwEK2JRyk+yo7KUx05jY3ssHnBwMjvqwM=\n"
    "trusted comment: release\n"
    "dMH220XZ1whXQPbUGIfqmEm95t/VkNpExahLCTIQIZTs4e5rGAPtU9nSqzxshdb31IIzxZ7DjjDowJ8Q2AbfBw==\n";

// Runs the real command as a child process against the data directory of a live test server, so
// each test also covers two processes sharing one database and folder.
class ReleaseHost : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(package, std::string(100000, 'p'));
    write_file(signature, signature_text);
  }

  // Runs `tessaray-cloud release ARGS --data DIR` and answers its exit status.
  int release(const std::string& args) {
    // The line goes through the shell: values are wrapped in single quotes, so a path or argument
    // must not contain one itself.
    std::string command =
        std::string(TESSARAY_CLOUD_EXE) + " release " + args + " --data '" + cloud.data_dir().string() + "'";
    // A server on a configured database needs the command pointed at the same one, or the release
    // would land where the server does not look.
    if (const auto& database = cloud.app().config().database; !database.empty())
      command += " --database '" + database + "'";
    command += " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    // A command that did not exit normally, for instance one killed by a signal, gives -1, which
    // cannot be mistaken for an exit status (0 to 255).
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int publish(const std::string& version, const std::string& target = "linux-x86_64") {
    return release("publish --version " + version + " --notes 'Notes of " + version + "' --target " + target +
                   " --package '" + package.string() + "' --signature '" + signature.string() + "'");
  }

  // Must stay declared before the two paths, whose initializers call cloud.data_dir(); members are
  // initialized in declaration order.
  testkit::TestCloud cloud;
  fs::path package = cloud.data_dir() / "tessaray.gz";
  fs::path signature = cloud.data_dir() / "tessaray.gz.minisig";
};

TEST_F(ReleaseHost, ServesTheNewestReleaseAndItsPackage) {
  auto http = cloud.client();
  auto none = http.Get("/releases/latest.json");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 204);

  ASSERT_EQ(publish("0.3.9"), 0);
  ASSERT_EQ(publish("0.3.10"), 0);  // newer by number, older by text
  ASSERT_EQ(publish("0.3.10", "windows-x86_64"), 0);
  // Published last but ordered before 0.3.10, so the manifest below must still name 0.3.10:
  // precedence decides, not the time of publishing.
  ASSERT_EQ(publish("0.3.10-beta.1"), 0);

  auto latest = http.Get("/releases/latest.json");
  ASSERT_TRUE(latest);
  ASSERT_EQ(latest->status, 200);
  auto manifest = nlohmann::json::parse(latest->body);
  EXPECT_EQ(manifest["version"], "0.3.10");
  EXPECT_EQ(manifest["notes"], "Notes of 0.3.10");
  EXPECT_TRUE(testkit::is_utc(manifest["pub_date"])) << manifest["pub_date"];
  // Both targets of 0.3.10 appear, and the linux package of 0.3.9 does not.
  ASSERT_EQ(manifest["platforms"].size(), 2u);
  const auto& linux_package = manifest["platforms"]["linux-x86_64"];
  EXPECT_EQ(linux_package["url"], cloud.base_url() + "/releases/download/0.3.10/linux-x86_64/tessaray.gz");
  // The base64 form of the whole signature_text, line ends included; a change to that constant
  // needs this literal changed too.
  EXPECT_EQ(linux_package["signature"],
            "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVROXBhTmlKTjdLL0Z5QTBP"
            "ckJRSlk2T0J2eUFEMUhYcTRLcG92aFJlUmRKYnRPUTZrclVwaXpYcWFDUGR1L0N2dHdFSzJKUnlrK3lvN0tVeDA1alkzc3NI"
            "bkJ3TWp2cXdNPQp0cnVzdGVkIGNvbW1lbnQ6IHJlbGVhc2UKZE1IMjIwWFoxd2hYUVBiVUdJZnFtRW05NXQvVmtOcEV4YWhM"
            "Q1RJUUlaVHM0ZTVyR0FQdFU5blNxenhzaGRiMzFJSXp4WjdEampEb3dKOFEyQWJmQnc9PQo=");

  auto bytes = http.Get(testkit::path_of(linux_package["url"]));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->status, 200);
  EXPECT_EQ(bytes->body, std::string(100000, 'p'));
  // Each address has just one wrong segment (file, version, target in turn), so each part of the
  // lookup is shown to matter.
  for (const char* missing : {"/releases/download/0.3.10/linux-x86_64/other.gz",
                              "/releases/download/9.9.9/linux-x86_64/tessaray.gz",
                              "/releases/download/0.3.10/linux-arm64/tessaray.gz"}) {
    auto r = http.Get(missing);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404) << missing;
  }
}

TEST_F(ReleaseHost, RefusesBadReleases) {
  ASSERT_EQ(publish("0.3.5"), 0);
  EXPECT_EQ(publish("0.3.5"), 1);  // published releases never change
  EXPECT_EQ(publish("latest"), 1);
  // The target is used as a folder name under "releases", so one that climbs out of the folder
  // must be refused.
  EXPECT_EQ(publish("0.3.6", "../etc"), 1);
  // Overwrites the good signature for the rest of the test, so the cases that need a valid one
  // have to come before it. Version and target are fine in the next publish, which leaves the
  // signature as the reason for refusal.
  write_file(signature, "not a signature\n");
  EXPECT_EQ(publish("0.3.6"), 1);
  // Status 2 marks a command line that cannot be run (missing options, unknown subcommand), as
  // against 1 for a release that was refused.
  EXPECT_EQ(release("publish --version 0.3.6"), 2);
  EXPECT_EQ(release("unpublish"), 2);
  // None of the refused attempts may have changed what the server offers.
  auto manifest = nlohmann::json::parse(cloud.client().Get("/releases/latest.json")->body);
  EXPECT_EQ(manifest["version"], "0.3.5");
}

TEST_F(ReleaseHost, ConcurrentPublishesOfOneVersionLeaveOneWholeRelease) {
  // Six publishers of 0.4.0 at once, each with its own package and signature.
  constexpr int publishers = 6;
  std::vector<std::string> packages, signatures;
  std::vector<std::string> commands;
  for (int i = 0; i < publishers; ++i) {
    // Packages differ in both length and letter: publisher 2 writes 202000 times 'c'. A mixture or
    // a cut file therefore matches none of them.
    packages.push_back(std::string(200000 + i * 1000, static_cast<char>('a' + i)));
    signatures.push_back(
        "untrusted comment: signature from minisign secret key\n"
        "RUQ9paNiJN7K/FyA0OrBQJY6OBvyAD1HXq4KpovhReRdJbtOQ6krUpizXqaCPdu/"
        "CvtwEK2JRyk+yo7KUx05jY3ssHnBwMjvqwM=\n"
        "trusted comment: publisher " +
        std::to_string(i) + "\nAAAA\n");
    // Separate folders let every publisher use the same file name, so all six compete for the same
    // destination path.
    const auto dir = cloud.data_dir() / ("publisher-" + std::to_string(i));
    fs::create_directories(dir);
    write_file(dir / "tessaray.gz", packages.back());
    write_file(dir / "tessaray.gz.minisig", signatures.back());
    commands.push_back("publish --version 0.4.0 --notes 'Concurrent' --target linux-x86_64 --package '" +
                       (dir / "tessaray.gz").string() + "' --signature '" +
                       (dir / "tessaray.gz.minisig").string() + "'");
  }
  std::vector<std::future<int>> runs;
  // The async policy gives each command its own thread; with the default policy the calls could be
  // deferred and run one after another inside get(), and nothing would be concurrent.
  for (const auto& c : commands)
    runs.push_back(std::async(std::launch::async, [this, c] { return release(c); }));
  int winner = -1, successes = 0;
  for (int i = 0; i < publishers; ++i)
    if (runs[i].get() == 0) {
      winner = i;
      ++successes;
    }
  // Has to be fatal: with no success winner stays -1 and would index the vectors below out of
  // range.
  ASSERT_EQ(successes, 1) << "exactly one publish of a version succeeds";

  const auto manifest = nlohmann::json::parse(cloud.client().Get("/releases/latest.json")->body);
  const auto& platform = manifest["platforms"]["linux-x86_64"];
  const auto package = cloud.client().Get(testkit::path_of(platform["url"]));
  ASSERT_TRUE(package);
  // Compared as a bool so that a failure does not print two bodies of some 200000 characters.
  EXPECT_EQ(package->body == packages[winner], true) << "the package is the winner's, whole";
  auto base64 = [](const std::string& text) {
    // The encoded length from sodium counts the terminating NUL, which pop_back() removes again: 3
    // bytes of input need 5 characters here and leave 4.
    std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                      text.size(), sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();
    return out;
  };
  EXPECT_EQ(platform["signature"], base64(signatures[winner])) << "the signature is the winner's";
  // No publish left a temporary copy behind.
  for (const auto& entry : fs::directory_iterator(cloud.data_dir() / "releases" / "0.4.0" / "linux-x86_64"))
    EXPECT_EQ(entry.path().filename(), "tessaray.gz");
}

TEST(ReleaseVersions, OrderAndForm) {
  struct Case {
    const char *a, *b;
    int order;
  };
  // Besides numbers against text ("beta.2" before "beta.11"), the cases cover ignored build
  // metadata, a pre-release before its release, a shorter list before a longer one, and a number
  // before a word.
  for (const auto& [a, b, order] : std::vector<Case>{{"0.3.10", "0.3.9", 1},
                                                     {"1.0.0", "1.0.0+build", 0},
                                                     {"1.0.0-rc.1", "1.0.0", -1},
                                                     {"1.0.0-beta.2", "1.0.0-beta.11", -1},
                                                     {"1.0.0-alpha", "1.0.0-alpha.1", -1},
                                                     {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1}}) {
    // Only the sign of the result is promised, so it is reduced to -1, 0 or 1 before comparing.
    int c = releases::compare_versions(a, b);
    EXPECT_EQ(c < 0 ? -1 : c > 0 ? 1 : 0, order) << a << " vs " << b;
  }
  // "1.2.3/.." fails because splitting at the dots gives five parts, and the version is used as a
  // folder name, where such text would be a path.
  for (const char* bad : {"", "1.2", "v1.2.3", "01.2.3", "1.2.3-", "1.2.3/..", "1.2.3+"})
    EXPECT_FALSE(releases::is_release_version(bad)) << bad;
}

}  // namespace
