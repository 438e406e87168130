// Builds the site-file fixtures from the readable sources in testdata/:
//   make_kmz_fixtures <testdata folder> <output folder>
// The KML sources are zipped into KMZ files; the broken and the very large files are made here
// so that nothing binary is kept in the repository (see testdata/README.md for the list).
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloud/kmz/zip_writer.hpp"
#include "testdata/generator/synthetic_site.hpp"

namespace fs = std::filesystem;
using tessaray::cloud::kmz::write_zip;
using tessaray::cloud::kmz::ZipEntry;

namespace {

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_bytes(const fs::path& p, const void* data, std::size_t size) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

void write_kmz(const fs::path& p, const std::vector<ZipEntry>& entries) {
  const auto bytes = write_zip(entries);
  write_bytes(p, bytes.data(), bytes.size());
}

// A zip entry whose content is produced while it is compressed: a head, `fill` bytes of one
// character, and a tail. Lets a 256 MB entry be written without holding it in memory.
struct Stream {
  std::string head, tail;
  std::uint64_t fill = 0;
  char fill_char = ' ';
  std::uint64_t pos = 0;
  std::uint64_t size() const { return head.size() + fill + tail.size(); }
};

zip_int64_t stream_callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<Stream*>(user);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      s->pos = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      auto* out = static_cast<char*>(data);
      zip_uint64_t n = 0;
      while (n < len && s->pos < s->size()) {
        const std::uint64_t at = s->pos;
        if (at < s->head.size()) {
          out[n] = s->head[at];
        } else if (at < s->head.size() + s->fill) {
          const auto run = std::min<std::uint64_t>(len - n, s->head.size() + s->fill - at);
          std::memset(out + n, s->fill_char, run);
          n += run;
          s->pos += run;
          continue;
        } else {
          out[n] = s->tail[at - s->head.size() - s->fill];
        }
        ++n;
        ++s->pos;
      }
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = s->size();
      st->mtime = 1'700'000'000;
      st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return 2 * sizeof(int);
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      return -1;
  }
}

// Writes a zip file straight to disk: small entries from memory, then one streamed entry.
void write_streamed_zip(const fs::path& p, const std::vector<ZipEntry>& small, const std::string& name,
                        Stream& stream, zip_int32_t method) {
  int err = 0;
  zip_t* z = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) throw std::runtime_error("cannot create " + p.string());
  auto check = [&](bool ok) {
    if (!ok) {
      const std::string why = zip_strerror(z);
      zip_discard(z);
      throw std::runtime_error(p.string() + ": " + why);
    }
  };
  for (const ZipEntry& e : small) {
    zip_source_t* s = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
    check(s && zip_file_add(z, e.name.c_str(), s, ZIP_FL_ENC_UTF_8) >= 0);
  }
  zip_source_t* s = zip_source_function(z, stream_callback, &stream);
  const zip_int64_t index = s ? zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8) : -1;
  check(index >= 0);
  check(zip_set_file_compression(z, static_cast<zip_uint64_t>(index), method,
                                 method == ZIP_CM_STORE ? 0 : 9) == 0);
  check(zip_close(z) == 0);
}

// Rewrites the uncompressed size that a one-entry zip declares (local header and central
// directory), so that the entry inflates to more than it claims.
void lie_about_size(std::vector<std::byte>& zip, std::uint32_t declared) {
  auto put = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<std::byte>((declared >> (8 * i)) & 0xFF);
  };
  if (zip.size() < 30 || std::memcmp(zip.data(), "PK\x03\x04", 4) != 0) throw std::runtime_error("not a zip");
  put(22);
  for (std::size_t at = 0; at + 46 <= zip.size(); ++at) {
    if (std::memcmp(zip.data() + at, "PK\x01\x02", 4) == 0) {
      put(at + 24);
      return;
    }
  }
  throw std::runtime_error("no central directory");
}

const char* kKmlHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>\n";
const char* kKmlTail = "\n</Document></kml>\n";

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 3) {
    std::cerr << "usage: make_kmz_fixtures <testdata folder> <output folder>\n";
    return 2;
  }
  const fs::path src = argv[1], out = argv[2];
  fs::create_directories(out);
  auto kml = [&](const char* name) { return read_text(src / "kml" / name); };

  // Sites that read well.
  const std::string one = kml("one-plot.kml");
  write_bytes(out / "one-plot.kml", one.data(), one.size());
  write_kmz(out / "one-plot.kmz", {{"doc.kml", one}});
  write_kmz(out / "three-plots.kmz", {{"doc.kml", kml("three-plots.kml")},
                                      {"files/legend.txt", "Yellow: plots. Red: obstacles. Blue: water.\n"}});
  // Not named doc.kml: the reader takes the first .kml of the archive.
  write_kmz(out / "southern-site.kmz", {{"images/", ""}, {"De Aar PV.kml", kml("southern-site.kml")}});
  write_kmz(out / "fifty-plots.kmz", {{"doc.kml", tessaray::testdata::synthetic_kml({})}});

  // Sites that are read but break the rules.
  write_kmz(out / "every-finding.kmz", {{"doc.kml", kml("every-finding.kml")}});
  write_kmz(out / "empty.kmz", {{"doc.kml", kml("empty.kml")}});

  // Files that are not readable site files.
  const std::string text = read_text(src / "not-a-zip.txt");
  write_bytes(out / "not-a-zip.kmz", text.data(), text.size());
  write_kmz(out / "no-kml.kmz", {{"README.txt", "Site photos only.\n"},
                                 {"photos/north-gate.jpg", "\xFF\xD8\xFF\xE0 not really a photo"}});
  write_kmz(out / "malformed-xml.kmz", {{"doc.kml", kml("malformed.kml")}});
  const std::string bomb = kml("entity-bomb.kml");
  write_bytes(out / "entity-bomb.kml", bomb.data(), bomb.size());
  write_kmz(out / "entity-bomb.kmz", {{"doc.kml", bomb}});

  // 256 MB of spaces inside a KML, packed about a thousand to one into a few hundred kB.
  Stream spaces{kKmlHead, kKmlTail, 256ull << 20};
  write_streamed_zip(out / "zip-bomb.kmz", {}, "doc.kml", spaces, ZIP_CM_DEFLATE);

  // 16 MB of spaces that the archive says are 1,000,000 bytes.
  auto liar = write_zip({{"doc.kml", std::string(kKmlHead) + std::string(16u << 20, ' ') + kKmlTail}});
  lie_about_size(liar, 1'000'000);
  write_bytes(out / "zip-bomb-lying-header.kmz", liar.data(), liar.size());

  // A sound one-plot KMZ padded with 60 MB of stored (uncompressed) survey data: over the 50 MB limit.
  Stream padding{"", "", 60'000'000, '\0'};
  write_streamed_zip(out / "over-50MB.kmz", {{"doc.kml", one}}, "survey/drone-raw.bin", padding,
                     ZIP_CM_STORE);
  return 0;
} catch (const std::exception& e) {
  std::cerr << "make_kmz_fixtures: " << e.what() << "\n";
  return 1;
}
