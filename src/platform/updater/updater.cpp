/*
 * Carries an update from manifest to replaced executable in three calls: check() stores the
 * offered package under a handle, download() fetches it to a file and verifies it, and install()
 * verifies that file again and puts it in place. Each call needs the handles returned before it,
 * and offers and packages draw them from one counter, so a number cannot name one of each. The
 * mutex guards the two maps and the counter; it is not held during transfers, verification or the
 * install itself. Failures come back as text that starts with the name of the step.
 */
#include "platform/updater/updater.hpp"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/permissions.hpp"
#include "platform/unique_fd.hpp"
#include "platform/updater/fetch.hpp"
#include "platform/updater/minisign.hpp"

namespace fs = std::filesystem;

namespace tessaray::platform::updater {

namespace {

constexpr std::size_t max_manifest_bytes = 1 << 20;

// Downloaded packages are named so that the next start can find those never installed.
constexpr std::string_view package_prefix = "tessaray-update-";

// Whole mebibytes are shortened and other sizes given exactly, so no rounding blurs a limit:
// 268435456 gives "256 MiB", 1000000 gives "1000000 bytes".
std::string size_text(std::uint64_t bytes) {
  return bytes % (1u << 20) == 0 ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

std::unexpected<std::string> failed(std::string_view step, const std::string& cause) {
  return std::unexpected(std::string(step) + ": " + cause);
}

// The query is cut off before the suffix is compared: "/app/latest.json?x=1" passes this test,
// while "/app?f=/latest.json" fails because only "/app" is left of it.
bool endpoint_ok(const std::string& endpoint) {
  auto url = parse_url(endpoint);
  return url && update_address_allowed(endpoint) &&
         url->target.substr(0, url->target.find('?')).ends_with("/latest.json");
}

// `key` is filled in even when the signature then fails to parse, so callers use it only after
// checking the result.
std::expected<Signature, std::string> signature_and_key(const std::string& signature_text,
                                                        const std::string& key_text, PublicKey& key) {
  auto parsed_key = parse_public_key_base64(key_text);
  if (!parsed_key) return std::unexpected(parsed_key.error());
  key = *parsed_key;
  return parse_signature_text(signature_text);
}

std::expected<void, std::string> verify(const fs::path& file, const std::string& signature_text,
                                        const std::string& key_text) {
  PublicKey key;
  auto signature = signature_and_key(signature_text, key_text, key);
  if (!signature) return std::unexpected(signature.error());
  return verify_file(file, *signature, key);
}

// Progress is reported in steps of at least 64 KiB or 100 ms, so a fast download does not send
// thousands of events; the counts always add up to the bytes received.
class ProgressBatcher {
 public:
  explicit ProgressBatcher(const ProgressSink& sink) : sink_(sink) {}
  void add(std::size_t bytes) {
    pending_ += bytes;
    auto now = std::chrono::steady_clock::now();
    // Either limit is enough: 70000 pending bytes go out at once, 500 bytes go out if 100 ms have
    // passed since the last event. The clock is read only when bytes arrive, so a stalled transfer
    // sends nothing.
    if (pending_ >= (64u << 10) || now - last_ >= std::chrono::milliseconds(100)) flush(now);
  }
  void flush(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) {
    // Nothing pending means no event, so the closing flush adds no zero-length report after a
    // chunk that was just sent.
    if (pending_ == 0) return;
    sink_(Json{{"event", "Progress"}, {"data", {{"chunk_length", pending_}}}});
    pending_ = 0;
    last_ = now;
  }

 private:
  // Held by reference: the sink has to outlive the batcher, as it does within download().
  const ProgressSink& sink_;
  std::uint64_t pending_ = 0;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace

Updater::Updater(UpdaterConfig config) : config_(std::move(config)) {
  // This process has downloaded nothing yet: whatever waits in the folder was left by an earlier
  // start (the program ended before the install, or the install failed).
  if (config_.download_dir.empty()) return;
  // With an error code, a folder that does not exist yet gives an empty loop instead of an
  // exception.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(config_.download_dir, ec)) {
    if (!entry.path().filename().string().starts_with(package_prefix)) continue;
    std::error_code removed;
    if (fs::remove(entry.path(), removed))
      spdlog::info("removed the update package {} that was never installed", entry.path().string());
  }
}

// Answers a copy, usable after the lock is released. It locks the mutex itself, and std::mutex is
// not recursive, so callers must not hold it already.
std::optional<Updater::Offer> Updater::offer(std::uint64_t rid) {
  std::lock_guard lock(mutex_);
  auto it = offers_.find(rid);
  if (it == offers_.end()) return std::nullopt;
  return it->second;
}

std::expected<std::optional<OfferedUpdate>, std::string> Updater::check() {
  constexpr std::string_view step = "check for updates";
  if (!endpoint_ok(config_.endpoint))
    return failed(step,
                  "the update endpoint must be an https address ending in /latest.json: " + config_.endpoint);
  // Reading the manifest does not need the key, but a malformed one is reported here, before an
  // update is offered that download() would have to refuse.
  if (auto key = parse_public_key_base64(config_.public_key); !key) return failed(step, key.error());
  auto current = parse_version(config_.current_version);
  if (!current) return failed(step, "this program's version: " + current.error());

  std::string body;
  BodySink sink;
  // The chunk that crosses the limit is still appended before false is returned; a body of exactly
  // 1 MiB is accepted.
  sink.chunk = [&](std::string_view chunk) {
    body.append(chunk);
    return body.size() <= max_manifest_bytes;
  };
  auto fetched = fetch(config_.endpoint, sink);
  if (!fetched && fetched.error() == "stopped")
    return failed(step, "the update manifest is larger than 1 MiB");
  if (!fetched) return failed(step, fetched.error());
  if (!*fetched) return std::optional<OfferedUpdate>{};  // nothing published

  auto manifest = parse_manifest(body);
  if (!manifest) return failed(step, manifest.error());
  // An equal version is no update, and build metadata does not count: a program at 1.2.3 is not
  // offered 1.2.3+build.5.
  if (manifest->version <= *current) return std::optional<OfferedUpdate>{};
  auto package = manifest->package_for(config_.target);
  if (!package) return failed(step, package.error());

  // Locked only after the transfer, so a slow server does not hold up other calls. Repeated checks
  // add new offers and leave earlier handles valid.
  std::lock_guard lock(mutex_);
  std::uint64_t rid = next_rid_++;
  offers_[rid] = Offer{manifest->version_text, manifest->version, *package};
  return OfferedUpdate{rid, manifest->version_text, config_.current_version, manifest->pub_date,
                       manifest->notes};
}

std::expected<std::uint64_t, std::string> Updater::download(std::uint64_t rid, const ProgressSink& progress) {
  constexpr std::string_view step = "download update";
  auto wanted = offer(rid);
  if (!wanted) return failed(step, "unknown update handle " + std::to_string(rid));
  PublicKey key;
  // Parsed before the disk or network is touched, so a malformed key or signature costs no
  // download.
  auto signature = signature_and_key(wanted->package.signature, config_.public_key, key);
  if (!signature) return failed(step, signature.error());

  std::error_code ec;
  fs::create_directories(config_.download_dir, ec);
  if (ec) return failed(step, "create " + config_.download_dir.string() + ": " + ec.message());
  ::chmod(config_.download_dir.c_str(), 0700);
  std::string pattern = (config_.download_dir / (std::string(package_prefix) + "XXXXXX")).string();
  // mkostemp replaces the X's inside `pattern`, which is why `file` is taken from it afterwards.
  // Unique names keep concurrent downloads apart.
  UniqueFd out(::mkostemp(pattern.data(), O_CLOEXEC));
  if (out.get() < 0)
    return failed(step, "create a file in " + config_.download_dir.string() + ": " + std::strerror(errno));
  const fs::path file = pattern;
  // The file exists from here on, so later failures return through this helper to delete it.
  auto discard = [&](const std::string& cause) {
    fs::remove(file, ec);
    return failed(step, cause);
  };

  ProgressBatcher batcher(progress);
  std::string write_error;
  // The cap holds whatever the server announces: a length over it stops the transfer at once, a
  // body that grows past it stops there.
  const std::uint64_t cap = config_.max_package_bytes;
  std::uint64_t received = 0;
  bool too_large = false;
  BodySink sink;
  sink.started = [&](std::optional<std::uint64_t> length) {
    // This callback cannot stop the transfer itself; the flag makes the next chunk return false
    // before any of it is written.
    if (length && *length > cap) too_large = true;
    progress(
        Json{{"event", "Started"}, {"data", {{"content_length", length ? Json(*length) : Json(nullptr)}}}});
  };
  sink.chunk = [&](std::string_view chunk) {
    received += chunk.size();
    if (too_large || received > cap) {
      too_large = true;
      return false;
    }
    // write() may take fewer bytes than asked, so the loop continues from `done`, and an
    // interrupted call is repeated.
    for (std::size_t done = 0; done < chunk.size();) {
      ssize_t n = ::write(out.get(), chunk.data() + done, chunk.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        write_error = std::strerror(errno);
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    // Counted after the loop, so progress covers only bytes already written.
    batcher.add(chunk.size());
    return true;
  };
  spdlog::info("downloading update {} from {}", wanted->version_text, wanted->package.url);
  auto fetched = fetch(wanted->package.url, sink);
  batcher.flush();
  // Causes noted by the callbacks are tested first: when a callback ended the transfer, the error
  // from fetch() would hide the real reason.
  if (too_large) return discard("the package is larger than " + size_text(cap));
  if (!write_error.empty()) return discard("write " + file.string() + ": " + write_error);
  if (!fetched) return discard(fetched.error());
  if (!*fetched) return discard(wanted->package.url + " answered no content");
  // Both steps come before verification, so a late write error is reported as one and not as a bad
  // signature. release() gives up ownership, so `out` does not close the descriptor again.
  if (::fsync(out.get()) != 0 || ::close(out.release()) != 0)
    return discard("write " + file.string() + ": " + std::strerror(errno));

  if (auto verified = verify_file(file, *signature, key); !verified) {
    spdlog::warn("update {} refused: {}", wanted->version_text, verified.error());
    return discard(verified.error());
  }
  progress(Json{{"event", "Finished"}});

  std::lock_guard lock(mutex_);
  std::uint64_t package_rid = next_rid_++;
  // The update handle lets install() reject a mismatched pair, and the signature text serves its
  // second check.
  packages_[package_rid] = Downloaded{rid, file, wanted->package.signature};
  return package_rid;
}

std::expected<void, std::string> Updater::install(std::uint64_t rid, std::uint64_t package_rid) {
  constexpr std::string_view step = "install update";
  Downloaded package;
  {
    // Finding and erasing the entry under one lock means that only one of two simultaneous calls
    // gets the package.
    std::lock_guard lock(mutex_);
    auto it = packages_.find(package_rid);
    if (it == packages_.end()) return failed(step, "unknown package handle " + std::to_string(package_rid));
    // A wrong update handle leaves the entry and its file alone, so a call with the right pair can
    // still install it.
    if (it->second.update_rid != rid) return failed(step, "the package belongs to another update");
    // A package is installed at most once; after a failure the update is downloaded again.
    package = it->second;
    packages_.erase(it);
  }
  std::error_code ec;
  auto remove_package = [&] { fs::remove(package.file, ec); };
  // The file waited on disk since its download: it is checked again right before it is used.
  if (auto verified = verify(package.file, package.signature, config_.public_key); !verified) {
    remove_package();
    return failed(step, verified.error());
  }
  const auto offered = offer(rid);
  const auto running = parse_version(config_.current_version);
  // The entry has already left the map, so the file is deleted on these paths too; no handle leads
  // to it any more.
  if (!offered || !running) {
    remove_package();
    return failed(step, !offered ? "unknown update handle " + std::to_string(rid)
                                 : "this program's version: " + running.error());
  }
  auto installed =
      install_package(package.file, config_.executable, {offered->version, *running}, config_.install);
  // Runs before the result is examined, so the download goes away after success and failure alike.
  remove_package();
  if (!installed) return failed(step, installed.error());
  spdlog::info("installed the update over {}", config_.executable.string());
  return {};
}

}  // namespace tessaray::platform::updater
