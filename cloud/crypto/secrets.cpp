/*
 * Loads a named 32-byte secret from a folder, creating it on first use. read_existing accepts a
 * file only after checking its mode and size. A new value is written in full to a temporary file
 * and then linked to its final name, so processes starting together end up with one value.
 */
#include "cloud/crypto/secrets.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "cloud/crypto/hashing.hpp"

namespace tessaray::cloud::crypto {
namespace {

// Also the size demanded of existing files, so changing it makes them refused.
constexpr std::size_t secret_size = 32;

// Reads errno, so nothing that may change it should run between the failed step and this call.
[[noreturn]] void fail(const std::string& step, const std::filesystem::path& p) {
  throw std::runtime_error(step + " " + p.string() + ": " + std::strerror(errno));
}

// Closes its descriptor on every way out, exceptions included. A copy would close it twice.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Nothing is returned only when the file does not exist; other failures throw, so a secret that
// cannot be read is not taken for a missing one.
std::optional<Bytes> read_existing(const std::filesystem::path& file) {
  Fd f{::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
  if (f.fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    fail("open secret", file);
  }
  struct stat st {};
  // Checks the open descriptor, not the path, so the mode and size belong to the file that is
  // read.
  if (::fstat(f.fd, &st) != 0) fail("stat secret", file);
  if ((st.st_mode & 077) != 0)
    throw std::runtime_error("secret " + file.string() + " is readable by others; fix its mode to 0600");
  if (static_cast<std::size_t>(st.st_size) != secret_size)
    throw std::runtime_error("secret " + file.string() + " has the wrong size");
  Bytes out(secret_size);
  if (::read(f.fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) fail("read secret", file);
  return out;
}

}  // namespace

Bytes load_or_create_secret(const std::filesystem::path& dir, const std::string& name) {
  std::filesystem::create_directories(dir);
  ::chmod(dir.c_str(), 0700);
  const auto file = dir / name;
  if (auto existing = read_existing(file)) return *existing;

  // Write to a private temporary file, then link it into place: link fails when another
  // process won the race, and its value is read instead.
  const auto tmp = dir / (name + ".tmp." + std::to_string(::getpid()) + "." + random_token(6));
  auto value = random_bytes(secret_size);
  {
    Fd f{::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (f.fd < 0) fail("create secret", tmp);
    if (::write(f.fd, value.data(), value.size()) != static_cast<ssize_t>(value.size()) ||
        ::fsync(f.fd) != 0) {
      ::unlink(tmp.c_str());
      fail("write secret", tmp);
    }
  }
  const int linked = ::link(tmp.c_str(), file.c_str());
  // unlink may overwrite errno, and the checks below need the value that link left.
  const int link_errno = errno;
  ::unlink(tmp.c_str());
  if (linked != 0) {
    errno = link_errno;
    if (errno != EEXIST) fail("store secret", file);
    if (auto existing = read_existing(file)) return *existing;
    fail("read secret", file);
  }
  return value;
}

}  // namespace tessaray::cloud::crypto
