/*
 * Builds a zip in a growable libzip memory buffer, then reads the finished bytes back out of it.
 * The buffer has two owners, the archive and write_zip, because zip_close gives up the archive's
 * reference while the bytes must still be read. Errors end in fail, which throws, and the two
 * smart pointers then release whatever they still hold.
 */
#include "cloud/kmz/zip_writer.hpp"

#include <zip.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace tessaray::cloud::kmz {
namespace {

struct SourceFreer {
  void operator()(zip_source_t* s) const noexcept { zip_source_free(s); }
};
struct ZipDiscarder {
  void operator()(zip_t* z) const noexcept { zip_discard(z); }
};

[[noreturn]] void fail(const std::string& step, zip_error_t* e) {
  std::string why = e ? zip_error_strerror(e) : "unknown error";
  throw std::runtime_error("write zip: " + step + ": " + why);
}

}  // namespace

std::vector<std::byte> write_zip(const std::vector<ZipEntry>& entries) {
  zip_error_t err;
  zip_error_init(&err);
  std::unique_ptr<zip_source_t, SourceFreer> buffer(zip_source_buffer_create(nullptr, 0, 0, &err));
  if (!buffer) fail("buffer", &err);
  std::unique_ptr<zip_t, ZipDiscarder> archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &err));
  if (!archive) fail("open", &err);
  zip_source_keep(buffer.get());  // the archive releases its reference on close; ours stays

  for (const ZipEntry& e : entries) {
    // The source only points at the entry's data, which zip_close reads, so entries must stay
    // unchanged until then.
    zip_source_t* s = zip_source_buffer(archive.get(), e.data.data(), e.data.size(), 0);
    if (!s) fail("entry " + e.name, zip_get_error(archive.get()));
    const zip_int64_t index =
        zip_file_add(archive.get(), e.name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    // zip_file_add takes over the source only when it succeeds, so on failure it is freed here.
    if (index < 0) {
      zip_source_free(s);
      fail("entry " + e.name, zip_get_error(archive.get()));
    }
    if (e.store &&
        zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0)
      fail("entry " + e.name, zip_get_error(archive.get()));
  }
  if (zip_close(archive.get()) != 0) fail("close", zip_get_error(archive.get()));
  archive.release();  // closed and freed by zip_close

  zip_source_t* src = buffer.get();
  if (zip_source_open(src) != 0) fail("reopen", zip_source_error(src));
  zip_source_seek(src, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(src);
  zip_source_seek(src, 0, SEEK_SET);
  // A failed tell, say -1, gives an empty vector and got 0, so the comparison with size below
  // throws.
  std::vector<std::byte> out(static_cast<std::size_t>(size < 0 ? 0 : size));
  const zip_int64_t got = out.empty() ? 0 : zip_source_read(src, out.data(), out.size());
  zip_source_close(src);
  if (got != size) fail("read back", zip_source_error(src));
  return out;
}

}  // namespace tessaray::cloud::kmz
