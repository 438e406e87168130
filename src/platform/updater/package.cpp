/*
 * Streams a gzip package through zlib into an open descriptor, one 128 KiB block at a time, so
 * memory use does not grow with the package.
 */
#include "platform/updater/package.hpp"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace tessaray::platform::updater {

// `out_fd` stays open, and blocks written before a failure remain in it, so the caller has to
// discard the output on error.
std::expected<std::uint64_t, std::string> unpack_package(const std::filesystem::path& package, int out_fd) {
  struct Close {
    void operator()(gzFile f) const { gzclose(f); }
  };
  // gzopen can fail without setting errno, for instance when out of memory; clearing it first
  // keeps a stale code out of the message.
  errno = 0;
  std::unique_ptr<gzFile_s, Close> in(gzopen(package.c_str(), "rb"));
  if (!in) return std::unexpected("open " + package.string() + ": " + std::strerror(errno ? errno : ENOMEM));
  // zlib accepts a new buffer size only before the first read.
  gzbuffer(in.get(), 1 << 17);
  std::vector<char> buffer(1 << 17);
  std::uint64_t total = 0;
  while (true) {
    int n = gzread(in.get(), buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n < 0) {
      int code = 0;
      const char* message = gzerror(in.get(), &code);
      return std::unexpected("the package is damaged: " + std::string(message ? message : "read error"));
    }
    // zlib passes files without a gzip header through unchanged; a package must be compressed.
    if (gzdirect(in.get())) return std::unexpected(std::string("not a gzip file"));
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    // Tested before the write, so no more than 1 GiB reaches `out_fd`; exactly 1 GiB passes.
    if (total > max_unpacked_bytes)
      return std::unexpected(std::string("the package unpacks to more than 1 GiB"));
    for (int done = 0; done < n;) {
      ssize_t w = ::write(out_fd, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return std::unexpected(std::string("write: ") + std::strerror(errno));
      done += static_cast<int>(w);
    }
  }
  if (total == 0) return std::unexpected(std::string("the package is empty"));
  // A stream cut short reads as its end; zlib reports it when the file is closed.
  int closed = gzclose(in.release());
  if (closed != Z_OK) return std::unexpected(std::string("the package is damaged: unexpected end of file"));
  return total;
}

}  // namespace tessaray::platform::updater
