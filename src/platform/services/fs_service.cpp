/*
 * Reads, describes and writes files for the page, with contents carried as base64 text. The three
 * commands run on workers because disk calls can block. Each first insists on an absolute path,
 * and writing also resolves it through the path scope and opens the resolved form. Failures come
 * back as an error text naming the step and the path. The base64 helpers at the end also serve
 * other services.
 */
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/args.hpp"
#include "platform/services/services.hpp"
#include "platform/unique_fd.hpp"

namespace fs = std::filesystem;

namespace tessaray::platform {

namespace {

// Largest file the page may read or write in one call (a KMZ site is a few tens of MB).
constexpr std::size_t max_file_size = 512u << 20;

std::string system_error(int err) { return std::strerror(err); }

// A zero byte is refused because `c_str()` would end there: the system would open a shorter path
// than the one checked and shown in errors.
std::expected<fs::path, std::string> absolute_path(const Args& args) {
  auto path = args.text("path");
  if (!path) return fail(path.error());
  if (path->empty() || path->find('\0') != std::string::npos || !fs::path(*path).is_absolute())
    return fail(args.error("path", "expected an absolute path"));
  return fs::path(*path);
}

Result read_file(const Json& json) {
  Args args("fs.read_file", json);
  auto path = absolute_path(args);
  if (!path) return fail(path.error());
  const std::string step = "read file " + path->string() + ": ";
  // Non-blocking open: a named pipe must not hold a worker forever.
  UniqueFd fd(::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return fail(step + system_error(errno));
  // Asking the open descriptor, not the path, means the checks below describe the very file that
  // is read, even if the name is replaced meanwhile.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(step + system_error(errno));
  // Opening a folder read-only succeeds, so this check is what turns folders away, along with
  // pipes and devices.
  if (!S_ISREG(st.st_mode)) return fail(step + "not a regular file");
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  // An early refusal before any reading. The loop checks again, since a file can grow while it is
  // read and some system files report size 0. Exactly 536,870,912 bytes still passes.
  if (static_cast<std::size_t>(st.st_size) > max_file_size) return fail(step + "file too large");
  std::string data;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(step + system_error(errno));
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
    if (data.size() > max_file_size) return fail(step + "file too large");
  }
  return Json(to_base64(data));
}

Result stat_path(const Json& json) {
  Args args("fs.stat", json);
  auto path = absolute_path(args);
  if (!path) return fail(path.error());
  // `stat` follows links, so a link to a folder answers with `is_dir` true.
  struct stat st {};
  if (::stat(path->c_str(), &st) != 0)
    return fail("file metadata " + path->string() + ": " + system_error(errno));
  // 5 s and 250,000,000 ns give 5250.
  auto modified_ms = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
  return Json{{"size", static_cast<std::uint64_t>(st.st_size)},
              {"is_file", S_ISREG(st.st_mode)},
              {"is_dir", S_ISDIR(st.st_mode)},
              {"modified_ms", modified_ms}};
}

Result write_file(const Json& json, const PathScope& scope) {
  Args args("fs.write_file", json);
  auto path = absolute_path(args);
  if (!path) return fail(path.error());
  auto data64 = args.text("dataBase64");
  if (!data64) return fail(data64.error());
  auto resolved = scope.resolve_allowed(*path);
  if (!resolved) return fail("write file " + path->string() + ": path is outside the allowed folders");
  // Decoding comes before the open because O_TRUNC empties the file at once: bad base64 must leave
  // an existing file as it was.
  auto data = from_base64(*data64);
  if (!data) return fail(args.error("dataBase64", data.error()));
  const std::string step = "write file " + path->string() + ": ";
  // The path was resolved; refusing a link at the last step keeps a link swapped in later out.
  UniqueFd fd(::open(resolved->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  // A link found at the last step also ends here, as the system's error for O_NOFOLLOW.
  if (fd.get() < 0) return fail(step + system_error(errno));
  std::size_t done = 0;
  // One call may take fewer bytes than offered: if 60,000 of 100,000 are taken, the next call
  // offers the remaining 40,000. Empty data skips the loop and leaves an empty file.
  while (done < data->size()) {
    ssize_t n = ::write(fd.get(), data->data() + done, data->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(step + system_error(errno));
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only on close, so its result counts. `release` gives
  // up ownership first, or the destructor would close the descriptor a second time.
  if (::close(fd.release()) != 0) return fail(step + system_error(errno));
  return Json(nullptr);
}

}  // namespace

std::string to_base64(std::string_view bytes) {
  // The library's length includes the terminating zero: 3 bytes need 5 places, and 4 characters
  // remain after the `pop_back`.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating zero
  return out;
}

std::expected<std::string, std::string> from_base64(std::string_view text) {
  // An upper bound, cut to the real length below: "TWFu" gets 6 bytes and uses 3. The extra 3
  // cover lengths that are not a multiple of four.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, the decoder stops at a foreign character without failing, so `end` must
  // be compared with the end of the text. No characters are ignored, so a line break makes the
  // text invalid.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::unexpected(std::string("not valid base64"));
  out.resize(length);
  return out;
}

// The scope is held by reference: paths allowed after registration count too, and it must outlive
// the handlers.
void register_fs_service(Bridge& bridge, PathScope& write_scope) {
  bridge.add("fs.read_file", RunOn::worker, read_file);
  bridge.add("fs.stat", RunOn::worker, stat_path);
  bridge.add("fs.write_file", RunOn::worker,
             [&write_scope](const Json& json) { return write_file(json, write_scope); });
}

}  // namespace tessaray::platform
