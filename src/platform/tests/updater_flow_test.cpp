// The updater through the page's bridge against a loopback release host: check, download with
// its progress events, install over a stand-in executable, and the failures that must leave the
// working program in place.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "platform/bridge.hpp"
#include "platform/events.hpp"
#include "platform/services/services.hpp"
#include "platform/tests/minisign_tool.hpp"
#include "platform/updater/fetch.hpp"
#include "platform/updater/install.hpp"
#include "platform/updater/updater.hpp"

using namespace tessaray::platform;
using namespace tessaray::testing;
namespace fs = std::filesystem;

namespace {

// Runs a task at once on the caller's thread, so the bridge has answered by the time `invoke`
// returns. `call` below depends on that.
struct Inline final : Executor {
  void post(std::function<void()> task) override { task(); }
};

// The programs are shell scripts that print their version, because an install runs the new program
// and reads the version from its answer.
const std::string old_program = "#!/bin/sh\necho 'Tessaray 0.3.4'\n";
// The padding is a shell comment and has no effect when run. It compresses very well, so the
// package is far smaller than the program and the two sizes cannot be confused in a test.
const std::string new_program = "#!/bin/sh\necho 'Tessaray 0.3.5'\n# " + std::string(200000, 'n') + "\n";

// A release host on a free loopback port: the manifest, the package, and a package whose
// connection closes halfway.
class ReleaseHost {
 public:
  // The handlers run on the server's threads while the test publishes from its own, so each one
  // takes the lock before it reads the manifest or the package.
  ReleaseHost() {
    server_.Get("/releases/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // Until something is published the host answers 204, which the updater reports as no update
      // rather than as an error.
      if (manifest_.empty()) {
        res.status = 204;
        return;
      }
      res.set_content(manifest_, "application/json");
    });
    server_.Get("/package.gz", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      res.set_content(package_, "application/octet-stream");
    });
    server_.Get("/cut.gz", [this](const httplib::Request&, httplib::Response& res) {
      std::string half;
      {
        // The provider below runs after this handler has returned, so it gets its own copy and the
        // lock is held only while copying.
        std::lock_guard lock(mutex_);
        half = package_.substr(0, package_.size() / 2);
      }
      // Announces twice what it will send. For a package of 301 bytes, half is 150: the header
      // says 300, 150 bytes go out, and the client is left waiting for the rest.
      res.set_content_provider(half.size() * 2, "application/octet-stream",
                               [half](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 // The first call, at offset 0, writes the half and continues. The
                                 // next call comes with a larger offset and returns false, which
                                 // makes the server give up the response.
                                 if (offset == 0) sink.write(half.data(), half.size());
                                 return offset == 0;  // then the connection is dropped
                               });
    });
    // The package again, without announcing its length.
    server_.Get("/chunked.gz", [this](const httplib::Request&, httplib::Response& res) {
      std::string body;
      {
        std::lock_guard lock(mutex_);
        body = package_;
      }
      // Chunked transfer carries no Content-Length, so a client can learn the size only by
      // counting what arrives.
      res.set_chunked_content_provider(
          "application/octet-stream", [body](std::size_t, httplib::DataSink& sink) {
            // Sends pieces of 4096 bytes with a shorter last one: 10000 bytes go out as 4096, 4096
            // and 1808. A failed write means the client has gone, and sending stops.
            for (std::size_t at = 0; at < body.size(); at += 4096)
              if (!sink.write(body.data() + at, std::min<std::size_t>(4096, body.size() - at))) return false;
            // Writes the closing chunk; without it the client could not tell a complete body from
            // a broken one.
            sink.done();
            return true;
          });
    });
    // Bound before the thread starts, so `port_` is set once and `url` can read it without the
    // lock.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~ReleaseHost() {
    // `stop` makes the listening call return so that `join` can finish. The thread uses `server_`,
    // so it has to end before the members are destroyed.
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Replaces both under one lock. An empty manifest brings the 204 answer back.
  void publish(std::string manifest, std::string package) {
    std::lock_guard lock(mutex_);
    manifest_ = std::move(manifest);
    package_ = std::move(package);
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::string manifest_, package_;
};

// Puts an updater behind a bridge, with a folder of its own for each test: `app` holds the running
// program, `cache` receives downloads, and the folder itself holds the keys and the files a
// package is built from.
class UpdaterFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "app");
    write_text(executable, old_program);
    // The program must be executable, and the install test later expects the replacement to carry
    // these same permissions.
    fs::permissions(executable, fs::perms::owner_all);
    // Keeps the events in the order they arrive; the tests read the stage of a download from each
    // payload's `event` field.
    events.set_sink([this](const std::string& name, const Json& payload) {
      std::lock_guard lock(mutex);
      received.emplace_back(name, payload);
    });
    updater::UpdaterConfig config;
    // Plain http is accepted here only because the host is on loopback, and the path has to end in
    // /latest.json.
    config.endpoint = host.url("/releases/latest.json");
    // The key's text is encoded in base64 as a whole, just as `publish` does with the signature in
    // the manifest.
    config.public_key = to_base64(key.public_text());
    config.current_version = "0.3.4";
    config.executable = executable;
    config.download_dir = dir / "cache";
    // Short, because the test with a hanging program waits this limit out in full. That test also
    // expects the 2000 in the error text, so change both together.
    config.install.start_limit = std::chrono::milliseconds(2000);
    // One updater serves all bridge calls of a test, so the handle from a check is still known to
    // the download and the install that follow.
    register_updater_service(bridge, events, std::make_shared<updater::Updater>(config));
  }

  // Publishes `program` gzip-compressed and signed by `signer` at `path`.
  void publish(const std::string& version, const std::string& program, const MinisignKey& signer,
               const std::string& path = "/package.gz") {
    write_text(dir / "program", program);
    // -n leaves the file name and time out of the gzip header, so the package depends on the
    // program alone. -c writes to standard output and keeps the source file.
    ASSERT_EQ(std::system(("gzip -9 -n -c '" + (dir / "program").string() + "' > '" +
                           (dir / "package.gz").string() + "'")
                              .c_str()),
              0);
    // The signature covers the compressed file, because a download is verified as it arrived,
    // before anything is unpacked.
    std::string signature = signer.sign(dir / "package.gz");
    // `path` changes only the address in the manifest. The signature is for the whole package even
    // when the address delivers half of it.
    Json manifest = {
        {"version", version},
        {"notes", "Faster exports"},
        {"pub_date", "2026-12-01T10:00:00Z"},
        {"platforms", {{"linux-x86_64", {{"url", host.url(path)}, {"signature", to_base64(signature)}}}}}};
    host.publish(manifest.dump(), read_text(dir / "package.gz"));
  }

  // The callback writes to a local variable, so the answer must come before this function returns;
  // the inline executors see to that. If no answer comes, the result stays the failure "no
  // answer".
  Result call(const std::string& cmd, Json args = Json::object()) {
    Result out = fail("no answer");
    bridge.invoke(Call{cmd, std::move(args), "main"}, [&](Result r) { out = std::move(r); });
    return out;
  }

  // Reduces the events to their stages by dropping repeats in a row: Started, Progress, Progress,
  // Finished becomes Started, Progress, Finished. The number of progress events depends on how the
  // data arrives, so tests should not rely on it.
  std::vector<std::string> event_kinds() {
    std::lock_guard lock(mutex);
    std::vector<std::string> kinds;
    for (const auto& [name, payload] : received) {
      EXPECT_EQ(name, "updater:progress:1");
      if (kinds.empty() || kinds.back() != payload["event"]) kinds.push_back(payload["event"]);
    }
    return kinds;
  }

  // A folder that does not exist gives an empty list instead of an exception, so "empty" also
  // covers a cache that was never created. Sorting is needed because directory order is
  // unspecified.
  std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename());
    std::ranges::sort(out);
    return out;
  }

  // Comes first because `key` and `executable` are initialised from it, and members are
  // initialised in the order of their declaration.
  TempDir dir;
  MinisignKey key{dir.path(), "release"};
  ReleaseHost host;
  fs::path executable = dir / "app" / "tessaray";
  // Declared before the bridge that is built from it, so it also outlives the bridge. It serves as
  // both of the bridge's executors.
  Inline inline_executor;
  Bridge bridge{inline_executor, inline_executor};
  Events events;
  std::mutex mutex;
  std::vector<std::pair<std::string, Json>> received;
};

TEST_F(UpdaterFlow, DownloadsVerifiesAndInstallsANewerVersion) {
  publish("0.3.5", new_program, key);
  auto offered = call("updater.check");
  ASSERT_TRUE(offered) << offered.error();
  EXPECT_EQ((*offered)["version"], "0.3.5");
  EXPECT_EQ((*offered)["current_version"], "0.3.4");
  // The manifest's `pub_date` and `notes` reach the page as `date` and `body`.
  EXPECT_EQ((*offered)["date"], "2026-12-01T10:00:00Z");
  EXPECT_EQ((*offered)["body"], "Faster exports");

  // The page chooses the event name, and progress is emitted under it; `event_kinds` checks for
  // exactly this one.
  auto package = call("updater.download", {{"rid", (*offered)["rid"]}, {"event", "updater:progress:1"}});
  ASSERT_TRUE(package) << package.error();
  EXPECT_EQ(event_kinds(), (std::vector<std::string>{"Started", "Progress", "Finished"}));
  std::uint64_t total = 0, announced = 0;
  for (const auto& [name, payload] : received) {
    if (payload["event"] == "Started") announced = payload["data"]["content_length"];
    if (payload["event"] == "Progress") total += payload["data"]["chunk_length"].get<std::uint64_t>();
  }
  // Progress counts the compressed bytes on the wire, not the 200 kB program they unpack to. The
  // length announced at the start must agree with the sum of the chunks.
  EXPECT_EQ(total, fs::file_size(dir / "package.gz"));
  EXPECT_EQ(announced, total);

  // The download answers with `package_rid`, while the install takes it as `packageRid`.
  auto installed =
      call("updater.install", {{"rid", (*offered)["rid"]}, {"packageRid", (*package)["package_rid"]}});
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_text(executable), new_program);
  // The replaced program stays beside the new one with `.previous` added to its name. The listing
  // below shows that no other file is left in the folder.
  EXPECT_EQ(read_text(dir / "app" / "tessaray.previous"), old_program);
  EXPECT_TRUE(fs::status(executable).permissions() == fs::perms::owner_all);
  EXPECT_EQ(files_in(dir / "app"), (std::vector<fs::path>{"tessaray", "tessaray.previous"}));
  EXPECT_TRUE(files_in(dir / "cache").empty());  // the package is gone once installed

  // The package handle is spent.
  auto again =
      call("updater.install", {{"rid", (*offered)["rid"]}, {"packageRid", (*package)["package_rid"]}});
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().starts_with("install update: unknown package handle")) << again.error();
}

TEST_F(UpdaterFlow, NothingNewerIsNoUpdate) {
  auto nothing_published = call("updater.check");  // the host answers 204
  ASSERT_TRUE(nothing_published) << nothing_published.error();
  // Having no update is a success with a null value, so the page can tell it from a failed check.
  EXPECT_TRUE(nothing_published->is_null());
  // The same version, an older one, and a pre-release of the running one, which ranks below its
  // release: 0.3.4-rc.1 comes before 0.3.4.
  for (const char* version : {"0.3.4", "0.3.3", "0.3.4-rc.1"}) {
    publish(version, new_program, key);
    auto offered = call("updater.check");
    ASSERT_TRUE(offered) << offered.error();
    EXPECT_TRUE(offered->is_null()) << version;
  }
}

TEST_F(UpdaterFlow, CheckFailuresNameTheirCause) {
  // A port nobody listens on: bound for a moment to learn a free one, then closed.
  auto unreachable = [] {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the system picks a free one, which `getsockname` then reads
    // back. Once the socket is closed, a connection to that port is refused.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/releases/latest.json";
  }();
  struct Case {
    std::string endpoint, manifest, error_start;
  };
  // The rows fail at successive stages: no connection, an HTTP error, an address that is refused,
  // and a manifest that cannot be used. /releases/manifest.json is on loopback and still refused,
  // because of its ending.
  for (const auto& c : std::vector<Case>{
           {unreachable, "", "check for updates: cannot reach " + unreachable + ": "},
           {host.url("/missing/latest.json"), "",
            "check for updates: " + host.url("/missing/latest.json") + " answered HTTP 404"},
           {"http://updates.example.com/latest.json", "",
            "check for updates: the update endpoint must be an https address ending in /latest.json"},
           {host.url("/releases/manifest.json"), "",
            "check for updates: the update endpoint must be an https address ending in /latest.json"},
           {host.url("/releases/latest.json"),
            "{\"version\":", "check for updates: read update manifest: not valid JSON"},
           {host.url("/releases/latest.json"),
            R"({"version":"0.4.0","platforms":{"windows-x86_64":{"url":"https://h/p","signature":"s"}}})",
            "check for updates: the update manifest has no package for this platform (linux-x86_64)"},
       }) {
    host.publish(c.manifest, "");
    // Each row needs another endpoint, hence its own updater. It is called without the bridge, so
    // the "check for updates:" prefix comes from the updater itself.
    updater::UpdaterConfig config;
    config.endpoint = c.endpoint;
    config.public_key = to_base64(key.public_text());
    config.current_version = "0.3.4";
    updater::Updater u(config);
    auto result = u.check();
    ASSERT_FALSE(result) << c.endpoint;
    // Only the start is compared, since some messages go on with details from the system or the
    // parser.
    EXPECT_TRUE(result.error().starts_with(c.error_start)) << result.error();
  }
}

TEST(UpdateAddresses, HttpsAnywherePlainHttpOnlyToThisComputer) {
  // All of 127.x.x.x counts as this computer, not just 127.0.0.1.
  for (const char* allowed :
       {"https://updates.example.com/latest.json", "http://127.0.0.1:8787/releases/latest.json",
        "http://127.1.2.3/x", "http://localhost:9/latest.json"})
    EXPECT_TRUE(updater::update_address_allowed(allowed)) << allowed;
  // 127.0.0.1.example.com is a name under example.com that merely starts like a loopback address.
  // User info before the host is refused even with https.
  for (const char* refused :
       {"http://updates.example.com/latest.json", "http://127.0.0.1.example.com/x", "ftp://127.0.0.1/x",
        "https://user@updates.example.com/x", "/releases/latest.json", ""})
    EXPECT_FALSE(updater::update_address_allowed(refused)) << refused;
}

TEST_F(UpdaterFlow, PackagesThatDoNotVerifyOrArriveWholeAreDeleted) {
  // Signs correctly with a key of its own, so the failure comes from the key and not from a
  // malformed signature.
  MinisignKey other(dir.path(), "other");
  struct Case {
    const char* name;
    // A reference, so the keys must outlive the table; both do.
    const MinisignKey& signer;
    std::string path, error;
  };
  for (const auto& c : std::vector<Case>{
           {"signed by another key", other, "/package.gz",
            "download update: signature: the package was signed with another key"},
           {"interrupted", key, "/cut.gz", "download update: the connection broke after "},
       }) {
    publish("0.3.5", new_program, c.signer, c.path);
    // Without this, `event_kinds` would also see the events of the row before.
    received.clear();
    auto offered = call("updater.check");
    ASSERT_TRUE(offered && offered->is_object()) << c.name;
    auto package = call("updater.download", {{"rid", (*offered)["rid"]}, {"event", "updater:progress:1"}});
    ASSERT_FALSE(package) << c.name;
    EXPECT_TRUE(package.error().starts_with(c.error)) << c.name << ": " << package.error();
    EXPECT_TRUE(files_in(dir / "cache").empty()) << c.name;
    auto kinds = event_kinds();
    // With the wrong key the whole package arrives and still no "Finished" is sent: that event
    // means verified, not merely received.
    EXPECT_TRUE(std::ranges::find(kinds, "Finished") == kinds.end()) << c.name;
    EXPECT_EQ(read_text(executable), old_program);
  }
}

TEST_F(UpdaterFlow, AnUpdateThatDoesNotStartLeavesTheProgramInPlace) {
  struct Case {
    const char* name;
    std::string program, error;
  };
  // In the second row the literal is split because `\x7fE` would be read as one longer hex escape;
  // the 12 is one byte plus the 11 of "ELF garbage". In the third, `exec` replaces the shell with
  // sleep, so there is a single process to end when the limit runs out.
  for (const auto& c : std::vector<Case>{
           {"fails at start", "#!/bin/sh\nexit 3\n",
            "install update: the new version does not start: exit status 3"},
           {"not a program",
            std::string("\x7f"
                        "ELF garbage",
                        12),
            "install update: the new version does not start: Exec format error"},
           {"hangs", "#!/bin/sh\nexec sleep 30\n",
            "install update: the new version does not start: no answer within 2000 ms"},
       }) {
    publish("0.3.5", c.program, key);
    auto offered = call("updater.check");
    ASSERT_TRUE(offered && offered->is_object()) << c.name;
    auto package = call("updater.download", {{"rid", (*offered)["rid"]}, {"event", "updater:progress:1"}});
    // The download succeeds for each row, since a valid signature says nothing about whether the
    // program runs.
    ASSERT_TRUE(package) << c.name << ": " << package.error();
    auto installed =
        call("updater.install", {{"rid", (*offered)["rid"]}, {"packageRid", (*package)["package_rid"]}});
    ASSERT_FALSE(installed) << c.name;
    EXPECT_EQ(installed.error(), c.error) << c.name;
    EXPECT_EQ(read_text(executable), old_program) << c.name;
    // There is no `tessaray.previous` either, so after a failed trial run the folder looks as if
    // no install had been tried.
    EXPECT_EQ(files_in(dir / "app"), std::vector<fs::path>{"tessaray"}) << c.name;  // no temporary file left
  }
}

// The manifest is not signed: only the signed program itself says which version it is.
TEST_F(UpdaterFlow, InstallsOnlyAProgramThatReportsTheOfferedNewerVersion) {
  struct Case {
    const char* name;
    std::string offered, program, error;
  };
  // The reported version has to equal the offered one; being newer than the running 0.3.4 is not
  // enough, as the 0.4.0 row shows. An answer without a version is quoted in the error, while a
  // silent program leaves nothing to quote.
  for (const auto& c : std::vector<Case>{
           {"an older program under a newer number", "0.3.5", "#!/bin/sh\necho 'Tessaray 0.3.3'\n",
            "install update: the new program reports version 0.3.3, not the offered 0.3.5"},
           {"the running version again", "0.3.5", "#!/bin/sh\necho 'Tessaray 0.3.4'\n",
            "install update: the new program reports version 0.3.4, not the offered 0.3.5"},
           {"a newer program than offered", "0.3.5", "#!/bin/sh\necho 'Tessaray 0.4.0'\n",
            "install update: the new program reports version 0.4.0, not the offered 0.3.5"},
           {"no version at all", "0.3.5", "#!/bin/sh\necho 'Tessaray'\n",
            "install update: the new program reports no version in its answer \"Tessaray\""},
           {"silent", "0.3.5", "#!/bin/sh\nexit 0\n",
            "install update: the new program reports no version in its answer"},
       }) {
    publish(c.offered, c.program, key);
    auto offered = call("updater.check");
    ASSERT_TRUE(offered && offered->is_object()) << c.name;
    auto package = call("updater.download", {{"rid", (*offered)["rid"]}, {"event", "updater:progress:1"}});
    ASSERT_TRUE(package) << c.name << ": " << package.error();
    auto installed =
        call("updater.install", {{"rid", (*offered)["rid"]}, {"packageRid", (*package)["package_rid"]}});
    ASSERT_FALSE(installed) << c.name;
    EXPECT_EQ(installed.error(), c.error) << c.name;
    EXPECT_EQ(read_text(executable), old_program) << c.name;
    EXPECT_EQ(files_in(dir / "app"), std::vector<fs::path>{"tessaray"}) << c.name;
    // A refused install uses up the package as well, so trying again takes a new download.
    EXPECT_TRUE(files_in(dir / "cache").empty()) << c.name;
  }
}

TEST_F(UpdaterFlow, AProgramNoNewerThanTheRunningOneIsNotInstalled) {
  write_text(dir / "program", "#!/bin/sh\necho 'Tessaray 0.3.4'\n");
  ASSERT_EQ(std::system(("gzip -9 -n -c '" + (dir / "program").string() + "' > '" +
                         (dir / "package.gz").string() + "'")
                            .c_str()),
            0);
  // Dereferences the parsed result without checking it, so pass it only valid versions.
  const auto v = [](const char* text) { return *updater::parse_version(text); };
  // Calls the install step directly, because a check would not offer 0.3.4 to a program that is
  // already 0.3.4. With both versions equal, the program reports what was expected and only the
  // test for "newer" can refuse it.
  auto installed = updater::install_package(dir / "package.gz", executable, {v("0.3.4"), v("0.3.4")},
                                            {std::chrono::milliseconds(2000)});
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "the new program's version 0.3.4 is not newer than this one (0.3.4)");
  EXPECT_EQ(read_text(executable), old_program);
}

TEST_F(UpdaterFlow, PackagesNeverInstalledAreRemovedAtTheNextStart) {
  publish("0.3.5", new_program, key);
  auto offered = call("updater.check");
  ASSERT_TRUE(offered && offered->is_object());
  auto package = call("updater.download", {{"rid", (*offered)["rid"]}, {"event", "updater:progress:1"}});
  ASSERT_TRUE(package) << package.error();
  ASSERT_EQ(files_in(dir / "cache").size(), 1u);  // downloaded, then the program ended
  // A file the updater did not create, to show that the cleanup does not empty the whole folder.
  write_text(dir / "cache" / "notes.txt", "not ours");

  updater::UpdaterConfig config;
  config.download_dir = dir / "cache";
  // Constructing the updater is what cleans the folder; no method has to be called.
  const updater::Updater next_start(config);
  EXPECT_EQ(files_in(dir / "cache"), std::vector<fs::path>{"notes.txt"});
  EXPECT_EQ(read_text(executable), old_program);
}

TEST_F(UpdaterFlow, DownloadsAreCappedBeforeTheyAreVerified) {
  // Bytes that do not compress, so the package is about as large as the program.
  std::string noise(300000, '\0');
  // A fixed start value gives the same bytes on each run. It must not be zero, because shifts and
  // xor would then yield zero forever.
  std::uint32_t x = 2463534242u;
  for (char& ch : noise) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    ch = static_cast<char>(x);
  }
  // The first address announces the package's length and the second does not, so the cap must also
  // hold when the size is known only by counting.
  for (const char* path : {"/package.gz", "/chunked.gz"}) {
    // `exit 0` ends the script before the shell reaches the noise.
    publish("0.3.5", "#!/bin/sh\necho 'Tessaray 0.3.5'\nexit 0\n" + noise, key, path);
    updater::UpdaterConfig config;
    config.endpoint = host.url("/releases/latest.json");
    config.public_key = to_base64(key.public_text());
    config.current_version = "0.3.4";
    config.executable = executable;
    config.download_dir = dir / "cache";
    config.max_package_bytes = 100000;
    updater::Updater u(config);
    auto offered = u.check();
    // Two checks: the first that the check succeeded, the second that it found an update.
    ASSERT_TRUE(offered && *offered) << path;
    std::uint64_t received = 0;
    bool finished = false;
    auto package = u.download((*offered)->rid, [&](const Json& p) {
      if (p["event"] == "Progress") received += p["data"]["chunk_length"].get<std::uint64_t>();
      if (p["event"] == "Finished") finished = true;
    });
    ASSERT_FALSE(package) << path;
    EXPECT_EQ(package.error(), "download update: the package is larger than 100000 bytes") << path;
    // Even the reported progress stays within the cap, although the package has about 300000
    // bytes.
    EXPECT_LE(received, 100000u) << path;
    EXPECT_FALSE(finished) << path;
    EXPECT_TRUE(files_in(dir / "cache").empty()) << path;

    // This is 1048576 bytes, more than the package needs. Success here shows that the refusal
    // above was due to the cap and not to the signature or the transfer.
    config.max_package_bytes = 1u << 20;  // the same package under a larger cap
    updater::Updater roomy(config);
    auto again = roomy.check();
    ASSERT_TRUE(again && *again) << path;
    EXPECT_TRUE(roomy.download((*again)->rid, [](const Json&) {})) << path;
  }
}

TEST_F(UpdaterFlow, ArgumentsAreChecked) {
  publish("0.3.5", new_program, key);
  auto offered = call("updater.check");
  ASSERT_TRUE(offered && offered->is_object());
  struct Case {
    const char* cmd;
    Json args;
    std::string error;
  };
  // A missing or malformed argument is reported by its name and command, an unknown handle by its
  // number. The last row passes a valid `rid`, so only the package handle can be at fault.
  for (const auto& c : std::vector<Case>{
           {"updater.download",
            {{"rid", (*offered)["rid"]}},
            "invalid argument event of updater.download: missing"},
           {"updater.download",
            {{"rid", (*offered)["rid"]}, {"event", "a b"}},
            "invalid argument event of updater.download: expected letters, digits and - / : _ only"},
           {"updater.download",
            {{"rid", 999u}, {"event", "e"}},
            "download update: unknown update handle 999"},
           {"updater.install",
            {{"rid", (*offered)["rid"]}},
            "invalid argument packageRid of updater.install: missing"},
           {"updater.install",
            {{"rid", (*offered)["rid"]}, {"packageRid", 5u}},
            "install update: unknown package handle 5"},
       }) {
    auto result = call(c.cmd, c.args);
    ASSERT_FALSE(result) << c.cmd;
    EXPECT_EQ(result.error(), c.error);
  }
}

}  // namespace
