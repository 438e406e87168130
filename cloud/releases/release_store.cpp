#include "cloud/releases/release_store.hpp"

#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "cloud/common/time.hpp"
#include "cloud/releases/release_version.hpp"

namespace fs = std::filesystem;

namespace tessaray::cloud::releases {
namespace {

bool target_ok(const std::string& t) {
  return !t.empty() && t.size() <= 64 && std::ranges::all_of(t, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// The package keeps its own name when it is a plain file name.
bool file_name_ok(const std::string& n) {
  return !n.empty() && n.size() <= 128 && n.front() != '.' && std::ranges::all_of(n, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
  });
}

std::expected<std::string, std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A minisign signature file: untrusted comment, signature, trusted comment, global signature.
bool looks_like_minisign(const std::string& text) {
  std::istringstream lines(text);
  std::vector<std::string> l;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) l.push_back(line);
  // The signature line is base64 of "Ed" (legacy) or "ED" (prehashed) and the key id.
  return l.size() == 4 && l[0].starts_with("untrusted comment:") &&
         (l[1].starts_with("RW") || l[1].starts_with("RU")) && l[2].starts_with("trusted comment:");
}

std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// Random hex, for names of temporary files no other process picks.
std::string unique_suffix() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  unsigned char bytes[12];
  randombytes_buf(bytes, sizeof bytes);
  std::string out(sizeof bytes * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes, sizeof bytes);
  out.pop_back();
  return out;
}

Release row_of(store::Statement& s) {
  return Release{s.text(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5), s.integer(6)};
}

constexpr const char* columns = "version, target, notes, pub_date, signature, file_name, size";

}  // namespace

ReleaseStore::ReleaseStore(store::Database& db, fs::path folder) : db_(db), folder_(std::move(folder)) {}

std::vector<store::Migration> ReleaseStore::migrations() {
  return {{"releases", 1,
           "CREATE TABLE releases ("
           " version TEXT NOT NULL, target TEXT NOT NULL, notes TEXT NOT NULL, pub_date TEXT NOT NULL,"
           " signature TEXT NOT NULL, file_name TEXT NOT NULL, size BIGINT NOT NULL,"
           " PRIMARY KEY (version, target))"}};
}

std::expected<Release, std::string> ReleaseStore::publish(const NewRelease& r) {
  if (!is_release_version(r.version))
    return std::unexpected("--version must be a semantic version such as 0.3.5: " + r.version);
  if (!target_ok(r.target))
    return std::unexpected("--target must be letters, digits, - and _ (such as linux-x86_64): " + r.target);
  std::string file_name = r.package.filename().string();
  if (!file_name_ok(file_name))
    return std::unexpected("--package must be a file named with letters, digits, . - and _ only");
  std::error_code ec;
  if (!fs::is_regular_file(r.package, ec))
    return std::unexpected("--package: no such file: " + r.package.string());
  auto signature = read_file(r.signature_file);
  if (!signature) return std::unexpected("--signature: " + signature.error());
  if (!looks_like_minisign(*signature))
    return std::unexpected("--signature: not a minisign signature file: " + r.signature_file.string());
  if (find(r.version, r.target))
    return std::unexpected("release " + r.version + " for " + r.target + " is already published");

  // The package is copied under a name no other publish uses, and moved into place only by the
  // publish whose row goes in: publishes of one version at the same time leave exactly one
  // release, whose package is the one its signature came with. A publish removes no file but
  // its own copy.
  fs::path dir = folder_ / r.version / r.target;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected("create " + dir.string() + ": " + ec.message());
  const fs::path partial = dir / ("." + file_name + "." + unique_suffix() + ".partial");
  struct OwnCopy {
    fs::path file;
    ~OwnCopy() {
      std::error_code ignored;
      if (!file.empty()) fs::remove(file, ignored);
    }
  } copy{partial};
  fs::copy_file(r.package, partial, fs::copy_options::none, ec);
  if (ec) return std::unexpected("copy " + r.package.string() + ": " + ec.message());
  const auto size = fs::file_size(partial, ec);
  if (ec) return std::unexpected("copy " + r.package.string() + ": " + ec.message());

  Release release{r.version,
                  r.target,
                  r.notes,
                  common::iso_utc_now(),
                  base64(*signature),
                  file_name,
                  static_cast<std::int64_t>(size)};
  struct Taken {};
  try {
    db_.transaction([&](store::Connection& c) {
      auto existing = c.prepare("SELECT 1 FROM releases WHERE version = ? AND target = ?");
      existing.bind_all(release.version, release.target);
      if (existing.step()) throw Taken{};
      // The row first: a publish of the same version at the same time waits on it (or fails on
      // it) and never reaches the rename below. The row shows only with the commit, after the
      // package is in place, so a server never serves half a file.
      c.prepare(std::string("INSERT INTO releases (") + columns + ") VALUES (?, ?, ?, ?, ?, ?, ?)")
          .bind_all(release.version, release.target, release.notes, release.pub_date, release.signature,
                    release.file_name, release.size)
          .run();
      std::error_code moved;
      fs::rename(partial, dir / file_name, moved);
      if (moved) throw std::runtime_error("store " + file_name + ": " + moved.message());
      copy.file.clear();
    });
  } catch (const Taken&) {
    return std::unexpected("release " + r.version + " for " + r.target + " is already published");
  } catch (const store::DatabaseError& e) {
    if (e.is_constraint())
      return std::unexpected("release " + r.version + " for " + r.target + " is already published");
    return std::unexpected(std::string("record the release: ") + e.what());
  } catch (const std::runtime_error& e) {
    return std::unexpected(e.what());
  }
  return release;
}

std::vector<Release> ReleaseStore::newest() const {
  std::vector<Release> all = db_.with([](store::Connection& c) {
    std::vector<Release> rows;
    auto s = c.prepare(std::string("SELECT ") + columns + " FROM releases ORDER BY target");
    while (s.step()) rows.push_back(row_of(s));
    return rows;
  });
  std::string newest;
  for (const auto& r : all)
    if (newest.empty() || compare_versions(r.version, newest) > 0) newest = r.version;
  std::erase_if(all, [&](const Release& r) { return r.version != newest; });
  return all;
}

std::optional<Release> ReleaseStore::find(const std::string& version, const std::string& target) const {
  return db_.with([&](store::Connection& c) -> std::optional<Release> {
    auto s = c.prepare(std::string("SELECT ") + columns + " FROM releases WHERE version = ? AND target = ?");
    s.bind_all(version, target);
    if (!s.step()) return std::nullopt;
    return row_of(s);
  });
}

fs::path ReleaseStore::package_file(const Release& r) const {
  return folder_ / r.version / r.target / r.file_name;
}

}  // namespace tessaray::cloud::releases
