/*
 * Stores the three sign-in values as a small TOML file under the user's configuration directory.
 * Reading goes from the file through a UTF-8 check to the TOML parser; writing goes from TOML text
 * to a temporary file that is renamed into place. The public methods of the store take its mutex,
 * and the _locked ones expect it to be held already. A generation counter, raised by each
 * remove(), lets a slow token flow find out that the user has signed out since it began.
 */
#include "lib/credentials.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <toml++/toml.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/unique_fd.hpp"

namespace fs = std::filesystem;

namespace tessaray::lib {

namespace {

// The position in this array is the index that member() takes, so the two must keep the same
// order: 1 is the refresh token in both.
constexpr const char* keys[] = {"access_token", "refresh_token", "access_token_expires_at"};

std::optional<std::string>& member(StoredCredentials& c, int i) {
  return i == 0 ? c.access_token : i == 1 ? c.refresh_token : c.access_token_expires_at;
}
const std::optional<std::string>& member(const StoredCredentials& c, int i) {
  return i == 0 ? c.access_token : i == 1 ? c.refresh_token : c.access_token_expires_at;
}

std::string system_error(int err) { return std::strerror(err); }

// Returns the length of the valid UTF-8 prefix.
std::size_t valid_utf8_prefix(std::string_view s) {
  // `i` stays at the start of the first character not yet checked, so returning it at any failure
  // gives the length of the valid part.
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // The leading bits give the length of the sequence, and 0 marks a byte that cannot start one.
    // For 0xC3, c >> 5 is 6, so two bytes are expected.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return i;
    // Keeps the payload bits of the first byte; each following byte adds six. The pair C3 A9 gives
    // 3, then 3 * 64 + 0x29 = 0xE9.
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 0x2) return i;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses characters written with more bytes than they need, such as C0 80 for zero, as well
    // as surrogates and values past the end of Unicode.
    bool overlong = (n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
    i += n;
  }
  return i;
}

// Unicode white space, as trimming of the tokens treats it.
bool blank(std::string_view s) {
  // Compared as strings, not single characters, because the entries from U+0085 on take two or
  // three bytes in UTF-8.
  static constexpr std::string_view spaces[] = {
      " ",      "\t",     "\n",     "\v",     "\f",     "\r",     "\u0085", "\u00A0", "\u1680",
      "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
      "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
  // Strips one space character per round from the front. Empty text is blank too, and the first
  // other character ends the search.
  while (!s.empty()) {
    bool removed = false;
    for (auto sp : spaces) {
      if (s.starts_with(sp)) {
        s.remove_prefix(sp.size());
        removed = true;
        break;
      }
    }
    if (!removed) return false;
  }
  return true;
}

// Writes the whole text to a fresh temporary file beside `target`, flushes it to disk and
// renames it over `target`, so the file holds either the old or the new content, never a mix.
// The file is readable and writable by its owner only.
std::expected<void, std::string> replace_file(const fs::path& target, const std::string& text) {
  // The temporary file lies in the target's own directory because rename() cannot cross file
  // systems.
  std::string tmp = (target.parent_path() / (target.filename().string() + ".tmp-XXXXXX")).string();
  platform::UniqueFd fd(::mkstemp(tmp.data()));  // mode 0600
  if (fd.get() < 0) return std::unexpected(system_error(errno));
  // Removes the temporary file on every early return below. It takes its copy of the name after
  // mkstemp has filled in the final characters.
  struct Cleanup {
    std::string path;
    bool armed = true;
    ~Cleanup() {
      if (armed) ::unlink(path.c_str());
    }
  } cleanup{tmp};
  std::size_t done = 0;
  // write() may accept only part of the text, so the loop goes on from `done`; an interrupted call
  // is repeated.
  while (done < text.size()) {
    ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(system_error(errno));
    done += static_cast<std::size_t>(n);
  }
  // The content has to be on disk before the rename; otherwise a crash could leave the new name on
  // an incomplete file.
  if (::fsync(fd.get()) != 0) return std::unexpected(system_error(errno));
  // release() gives up the descriptor first, so the destructor does not close it a second time.
  if (::close(fd.release()) != 0) return std::unexpected(system_error(errno));
  if (::rename(tmp.c_str(), target.c_str()) != 0) return std::unexpected(system_error(errno));
  // After the rename the temporary name no longer exists, so there is nothing left to remove.
  cleanup.armed = false;
  // Make the rename itself durable.
  platform::UniqueFd dir(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The new content is already in place, so a failure here is not reported.
  if (dir.get() >= 0) ::fsync(dir.get());
  return {};
}

}  // namespace

// An absolute XDG directory wins and a relative one is ignored. Otherwise it is ".config" under
// the home directory, which comes from the password database when `home` is empty: "" and
// "/home/u" give "/home/u/.config". Without an absolute home there is no answer.
std::optional<fs::path> user_config_dir(std::string_view xdg_config_home, std::string_view home) {
  if (!xdg_config_home.empty() && fs::path(xdg_config_home).is_absolute()) return fs::path(xdg_config_home);
  if (home.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
  }
  if (home.empty() || !fs::path(home).is_absolute()) return std::nullopt;
  return fs::path(home) / ".config";
}

// A TOML basic string: quotes, backslashes and control characters escaped, the rest as is.
std::string toml_string(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters
    // below. As unsigned values they reach the output unchanged, which keeps UTF-8 text whole.
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

// Values that are not set get no line at all, so from_toml() reads them back as not set rather
// than as empty strings.
std::string to_toml(const StoredCredentials& credentials) {
  std::string out;
  for (int i = 0; i < 3; ++i) {
    if (const auto& v = member(credentials, i)) out += std::string(keys[i]) + " = " + toml_string(*v) + "\n";
  }
  return out;
}

// Missing keys stay unset and unknown keys are ignored, but a known key with a value of another
// type is an error. The parser's exception is turned into a message with line and column, so
// syntax errors do not leave this function as exceptions.
std::expected<StoredCredentials, std::string> from_toml(std::string_view text) {
  toml::table table;
  try {
    table = toml::parse(text);
  } catch (const toml::parse_error& e) {
    std::ostringstream message;
    message << e.description() << " (line " << e.source().begin.line << ", column " << e.source().begin.column
            << ")";
    return std::unexpected(message.str());
  }
  StoredCredentials out;
  for (int i = 0; i < 3; ++i) {
    const toml::node* node = table.get(keys[i]);
    if (!node) continue;
    const auto* value = node->as_string();
    if (!value) return std::unexpected(std::string(keys[i]) + " must be a string");
    member(out, i) = value->get();
  }
  return out;
}

// Asks for the directory on each call and fails when there is no provider or it has no answer.
std::expected<fs::path, std::string> CredentialStore::locate() const {
  auto dir = config_dir_ ? config_dir_() : std::nullopt;
  if (!dir) return std::unexpected(std::string(locate_error));
  return *dir / "Tessaray" / "credentials";
}

std::expected<StoredCredentials, std::string> CredentialStore::read() const {
  std::lock_guard lock(mutex_);
  return read_locked();
}

std::expected<StoredCredentials, std::string> CredentialStore::read_locked() const {
  auto path = locate();
  if (!path) return std::unexpected(path.error());
  platform::UniqueFd fd(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    // No file means that nobody is signed in: an empty set, not an error.
    if (errno == ENOENT) return StoredCredentials{};
    return std::unexpected("read credentials file: " + system_error(errno));
  }
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected("read credentials file: " + system_error(errno));
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    // Checked after each block of at most 4,096 bytes, so a wrong or endless file is given up
    // shortly after 1 MiB instead of filling memory.
    if (text.size() > (1u << 20))
      return std::unexpected(std::string("read credentials file: file too large"));
  }
  // Checked ahead of the parser so that the message can name the offset of the first bad byte.
  if (std::size_t valid = valid_utf8_prefix(text); valid != text.size())
    return std::unexpected("read credentials file: stream did not contain valid UTF-8 (byte " +
                           std::to_string(valid) + ")");
  auto parsed = from_toml(text);
  if (!parsed) return std::unexpected("parse credentials TOML: " + parsed.error());
  return parsed;
}

std::expected<void, std::string> CredentialStore::write(const StoredCredentials& credentials) {
  std::lock_guard lock(mutex_);
  return write_locked(credentials);
}

// The caller holds mutex_. The directory is created if needed, since replace_file() puts its
// temporary file there.
std::expected<void, std::string> CredentialStore::write_locked(const StoredCredentials& credentials) {
  auto path = locate();
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  if (ec) return std::unexpected("create parent dir: " + ec.message());
  std::string text;
  try {
    text = to_toml(credentials);
  } catch (const std::exception& e) {
    return std::unexpected(std::string("serialize credentials: ") + e.what());
  }
  if (auto written = replace_file(*path, text); !written)
    return std::unexpected("write credentials file: " + written.error());
  return {};
}

std::expected<void, std::string> CredentialStore::save_locked(const std::string& access,
                                                              const std::string& refresh,
                                                              const std::string& expires_at) {
  // Refused before anything is written, so blank tokens cannot replace a working pair.
  if (blank(access) || blank(refresh)) return std::unexpected(std::string(empty_tokens_error));
  return write_locked(StoredCredentials{access, refresh, expires_at});
}

std::expected<void, std::string> CredentialStore::save_tokens(const std::string& access,
                                                              const std::string& refresh,
                                                              const std::string& expires_at) {
  std::lock_guard lock(mutex_);
  return save_locked(access, refresh, expires_at);
}

std::expected<void, std::string> CredentialStore::save_tokens_if_current(std::uint64_t generation,
                                                                         const std::string& access,
                                                                         const std::string& refresh,
                                                                         const std::string& expires_at) {
  std::lock_guard lock(mutex_);
  // The comparison and the save happen under one lock. With the lock released in between, a
  // remove() could slip in and the save would bring the deleted credentials back.
  if (generation != generation_) return std::unexpected(std::string(signed_out_error));
  return save_locked(access, refresh, expires_at);
}

std::expected<void, std::string> CredentialStore::remove() {
  std::lock_guard lock(mutex_);
  // Raised before anything that can fail, so flows already under way are barred from saving even
  // when the deletion returns an error.
  ++generation_;
  auto path = locate();
  if (!path) return std::unexpected(path.error());
  // A file that is already gone counts as deleted, so signing out twice succeeds.
  if (::unlink(path->c_str()) != 0 && errno != ENOENT)
    return std::unexpected("delete credentials file: " + system_error(errno));
  return {};
}

// Take this value before starting a token flow and pass it to save_tokens_if_current() at the end.
std::uint64_t CredentialStore::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

}  // namespace tessaray::lib
