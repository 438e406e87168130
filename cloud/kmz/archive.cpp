/*
 * Turns uploaded bytes into KML text, or into a Failure that says why not. extract_kml checks the
 * file size, then chooses by the leading bytes: a zip goes to read_zip, and anything that looks
 * like XML is copied unchanged. read_zip goes from cheap checks to costly ones: declared entry
 * count, opening the archive, choosing the entry, its declared sizes, and only then unpacking into
 * a bounded buffer. The libzip handles sit in unique_ptrs, so every early return releases them.
 */
#include "cloud/kmz/archive.hpp"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>

#include "cloud/kmz/failure.hpp"

namespace tessaray::cloud::kmz {
namespace {

// The archive is only read, so it is discarded rather than closed with zip_close, which would
// write changes back. Discarding also frees the source the archive owns.
struct ZipCloser {
  void operator()(zip_t* z) const noexcept { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const noexcept { zip_fclose(f); }
};
// Needed only until zip_open_from_source succeeds. If opening fails, libzip leaves the source with
// the caller and this deleter frees it.
struct ZipSourceFreer {
  void operator()(zip_source_t* s) const noexcept { zip_source_free(s); }
};

// Reads a little-endian number by starting at the highest byte: the bytes 10 27 (hex) give 0x27,
// then 0x2710, which is 10,000. The caller must make sure that `at + width` lies within the span;
// width can be 8 at most.
std::uint64_t read_le(std::span<const std::byte> b, std::size_t at, int width) {
  std::uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | std::to_integer<std::uint64_t>(b[at + i]);
  return v;
}

bool starts_with(std::span<const std::byte> b, std::string_view s, std::size_t at = 0) {
  if (b.size() < at + s.size()) return false;
  return std::memcmp(b.data() + at, s.data(), s.size()) == 0;
}

// The entry count the zip declares in its end-of-central-directory record (zip64 aware), read
// before libzip builds its in-memory directory; nullopt when the record is not found.
std::optional<std::uint64_t> declared_entries(std::span<const std::byte> b) {
  constexpr std::size_t kEocd = 22;
  if (b.size() < kEocd) return std::nullopt;
  // The end record is 22 bytes plus a comment of up to 65,535 bytes, so its signature cannot begin
  // before this offset.
  const std::size_t lowest = b.size() > kEocd + 65535 ? b.size() - kEocd - 65535 : 0;
  // Searches backwards from the last place the record fits. The decrement inside the test lets
  // offset 0 be visited without an unsigned wrap: with 22 bytes, `at` starts at 1, the body runs
  // once with 0, and the loop ends.
  for (std::size_t at = b.size() - kEocd + 1; at-- > lowest;) {
    if (!starts_with(b, "PK\x05\x06", at)) continue;
    std::uint64_t n = read_le(b, at + 10, 2);
    // 0xFFFF in the 16-bit field means that the real count may be in the zip64 record, which is
    // found through a 20-byte locator directly before this one. Without a locator the number is
    // taken as it stands.
    if (n != 0xFFFF || at < 20 || !starts_with(b, "PK\x06\x07", at - 20)) return n;
    const std::uint64_t z64 = read_le(b, at - 20 + 8, 8);
    if (z64 + 56 > b.size() || !starts_with(b, "PK\x06\x06", z64)) return n;
    // The total number of entries is an 8-byte field at offset 32 of the zip64 record.
    return read_le(b, z64 + 32, 8);
  }
  return std::nullopt;
}

bool looks_like_xml(std::span<const std::byte> b) {
  // UTF-16 and UTF-32 byte-order marks: leave the decoding to the XML parser.
  if (starts_with(b, "\xFF\xFE") || starts_with(b, "\xFE\xFF")) return true;
  // The mark is skipped only for this test; extract_kml returns the text with it. Just the first
  // visible character is judged, so malformed XML passes here and is left to the parser.
  std::size_t i = starts_with(b, "\xEF\xBB\xBF") ? 3 : 0;
  while (i < b.size() && std::isspace(std::to_integer<unsigned char>(b[i]))) ++i;
  return i < b.size() && std::to_integer<char>(b[i]) == '<';
}

std::string lower(std::string s) {
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool ends_with(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Index of the KML entry: "doc.kml" at the top level wins, else the first ".kml" in the
// directory order; folders and macOS resource forks are skipped.
std::optional<zip_uint64_t> find_kml(zip_t* z) {
  std::optional<zip_uint64_t> first;
  const zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* raw = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
    if (!raw) continue;
    const std::string name = lower(raw);
    // The whole path must match, so "files/doc.kml" counts only as an ordinary ".kml" entry.
    if (name == "doc.kml") return static_cast<zip_uint64_t>(i);
    if (name.starts_with("__macosx/") || name.find("/._") != std::string::npos || name.starts_with("._"))
      continue;
    // The loop goes on after the first match, since a later "doc.kml" still wins.
    if (!first && ends_with(name, ".kml")) first = static_cast<zip_uint64_t>(i);
  }
  return first;
}

// Whole units of 1,048,576 bytes, rounded down: 1,572,864 gives "1 MB".
std::string mb(std::uint64_t bytes) { return std::to_string(bytes / 1'048'576) + " MB"; }

std::expected<std::string, Failure> read_zip(std::span<const std::byte> bytes, const ArchiveLimits& limits) {
  if (auto n = declared_entries(bytes); n && *n > limits.max_entries)
    return std::unexpected(
        invalid("too_many_entries", "The KMZ holds " + std::to_string(*n) + " files; at most " +
                                        std::to_string(limits.max_entries) + " are accepted."));
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer, which stays the caller's. It must outlive the
  // archive, and does, as the text is unpacked before returning.
  std::unique_ptr<zip_source_t, ZipSourceFreer> source(
      zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error));
  if (!source) {
    zip_error_fini(&error);
    return std::unexpected(invalid("unreadable_zip", "The KMZ could not be opened."));
  }
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(source.get(), ZIP_RDONLY, &error));
  if (!archive) {
    // Copied first, because zip_error_fini frees the string that zip_error_strerror returns.
    std::string why = zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::unexpected(invalid("unreadable_zip", "The KMZ is not a readable zip archive: " + why + "."));
  }
  source.release();  // the archive owns it now
  zip_error_fini(&error);

  const auto index = find_kml(archive.get());
  if (!index) return std::unexpected(invalid("no_kml", "The KMZ holds no KML document (doc.kml)."));

  zip_stat_t st;
  zip_stat_init(&st);
  // Both sizes must be known, since the limits below and the buffer size rest on them.
  if (zip_stat_index(archive.get(), *index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
      !(st.valid & ZIP_STAT_COMP_SIZE))
    return std::unexpected(invalid("unreadable_zip", "The KML entry of the KMZ could not be read."));
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
    return std::unexpected(invalid("encrypted", "The KML inside the KMZ is encrypted."));
  if (st.size > limits.max_unpacked_bytes)
    return std::unexpected(invalid("unpacked_too_large", "The KML inside the KMZ unpacks to more than " +
                                                             mb(limits.max_unpacked_bytes) + "."));
  // With the default limits, 2,000,000 bytes packed into 10,000 are refused (200 to 1), while
  // 500,000 bytes pass at any ratio. Multiplying instead of dividing also copes with a packed size
  // of 0.
  if (st.size > limits.ratio_floor_bytes &&
      static_cast<double>(st.size) > limits.max_ratio * static_cast<double>(st.comp_size))
    return std::unexpected(
        invalid("compression_ratio", "The KML inside the KMZ is compressed more than " +
                                         std::to_string(static_cast<int>(limits.max_ratio)) +
                                         " to 1, which real site files never are."));

  // Declared after the archive, so it is destroyed first and the entry is closed before its
  // archive goes.
  std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive.get(), *index, 0));
  if (!file) {
    return std::unexpected(invalid(
        "unreadable_zip",
        std::string("The KML entry of the KMZ could not be opened: ") + zip_strerror(archive.get()) + "."));
  }
  // Read no more than the entry declares (and never more than the limit): an entry that inflates
  // beyond its declared size is refused as soon as the first extra byte shows.
  const std::uint64_t allowed = std::min<std::uint64_t>(st.size, limits.max_unpacked_bytes);
  std::string text;
  // The one spare byte makes an overrun visible: for a declared 1,000 the buffer holds 1,001, and
  // filling it proves that the entry is longer.
  text.resize(static_cast<std::size_t>(allowed) + 1);
  std::uint64_t got = 0;
  while (got <= allowed) {
    // Chunks of at most 64 KiB that never pass the end of the buffer; once `got` equals `allowed`,
    // a single byte is still asked for.
    const std::uint64_t want = std::min<std::uint64_t>(allowed + 1 - got, 1 << 16);
    const zip_int64_t n = zip_fread(file.get(), text.data() + got, want);
    if (n < 0)
      return std::unexpected(invalid("unreadable_zip", std::string("The KML entry of the KMZ is damaged: ") +
                                                           zip_file_strerror(file.get()) + "."));
    if (n == 0) break;
    got += static_cast<std::uint64_t>(n);
  }
  if (got > allowed)
    return std::unexpected(
        invalid("unpacked_too_large", "The KML inside the KMZ unpacks to more than it declares."));
  // Drops the spare byte and whatever else the entry did not fill.
  text.resize(static_cast<std::size_t>(got));
  return text;
}

}  // namespace

std::expected<std::string, Failure> extract_kml(std::span<const std::byte> bytes,
                                                const ArchiveLimits& limits) {
  if (bytes.size() > limits.max_file_bytes)
    return std::unexpected(
        invalid("too_large", "The file is larger than " + mb(limits.max_file_bytes) + "."));
  // The second signature is that of a zip without entries, which starts directly with its end
  // record.
  if (starts_with(bytes, "PK\x03\x04") || starts_with(bytes, "PK\x05\x06")) return read_zip(bytes, limits);
  if (looks_like_xml(bytes)) return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return std::unexpected(invalid("not_kmz_or_kml", "The file is neither a KMZ (zip) nor a KML document."));
}

}  // namespace tessaray::cloud::kmz
