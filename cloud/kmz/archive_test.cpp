// Getting the KML out of the uploaded bytes, and refusing what is not a site file without
// spending memory on it.
#include "cloud/kmz/archive.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "cloud/kmz/test_support.hpp"
#include "cloud/kmz/zip_writer.hpp"

namespace tessaray::cloud::kmz {
namespace {

using test::bytes;

const std::string kDoc = test::kml("");

std::string reason(const std::expected<std::string, Failure>& r) {
  return r ? std::string("(read)") : r.error().details.value("reason", "");
}

TEST(Archive, FindsTheKmlInsideAZipOrTakesABareDocument) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    std::string expected;
  } cases[] = {
      {"doc.kml wins over an earlier .kml",
       {{"other.kml", "<kml>other</kml>"}, {"doc.kml", "<kml>doc</kml>"}},
       "<kml>doc</kml>"},
      {"doc.kml in any letter case", {{"DOC.KML", "<kml>upper</kml>"}}, "<kml>upper</kml>"},
      {"else the first .kml, past macOS forks and folders",
       {{"__MACOSX/._site.kml", "junk"},
        {"images/", ""},
        {"files/Site.KML", "<kml>first</kml>"},
        {"b.kml", "<kml>b</kml>"}},
       "<kml>first</kml>"},
      {"a stored (uncompressed) entry", {{"doc.kml", "<kml>stored</kml>", true}}, "<kml>stored</kml>"},
  };
  for (const Case& c : cases) {
    const auto zip = write_zip(c.entries);
    auto r = extract_kml(zip);
    ASSERT_TRUE(r) << c.what << ": " << r.error().message;
    EXPECT_EQ(*r, c.expected) << c.what;
  }
  // A bare KML, with a byte-order mark or leading white space, is taken as it is.
  for (const std::string& bare : {kDoc, "\xEF\xBB\xBF" + kDoc, "\n\t " + kDoc}) {
    auto r = extract_kml(bytes(bare));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, bare);
  }
}

TEST(Archive, RefusesWhatIsNotAReadableKmz) {
  const auto no_kml = write_zip({{"README.txt", "photos only"}, {"site.kmz.bak", "x"}});
  auto truncated = write_zip({{"doc.kml", kDoc}});
  truncated.resize(truncated.size() / 2);
  std::string garbage_zip = "PK\x03\x04" + std::string(200, 'x');
  struct Case {
    const char* what;
    std::span<const std::byte> input;
    const char* reason;
  } cases[] = {
      {"plain text", bytes("just some text"), "not_kmz_or_kml"},
      {"empty file", {}, "not_kmz_or_kml"},
      {"zip signature then garbage", bytes(garbage_zip), "unreadable_zip"},
      {"zip cut in half", truncated, "unreadable_zip"},
      {"zip without KML", no_kml, "no_kml"},
  };
  for (const Case& c : cases) {
    auto r = extract_kml(c.input);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().code, "INVALID_KMZ") << c.what;
    EXPECT_EQ(reason(r), c.reason) << c.what;
    EXPECT_FALSE(r.error().message.empty());
  }
}

TEST(Archive, SizeLimitsAreCheckedBeforeReading) {
  const std::string big = test::kml(std::string(2'000'000, ' '));  // packs far beyond 100 to 1
  const auto packed = write_zip({{"doc.kml", big}});
  ASSERT_LT(packed.size(), 50'000u);
  EXPECT_EQ(reason(extract_kml(packed)), "compression_ratio");

  // Ordinary text under the ratio floor is fine however well it packs.
  const auto small = write_zip({{"doc.kml", test::kml(std::string(500'000, ' '))}});
  EXPECT_TRUE(extract_kml(small));

  ArchiveLimits tight;
  tight.max_unpacked_bytes = 100'000;
  tight.max_ratio = 1e9;
  EXPECT_EQ(reason(extract_kml(packed, tight)), "unpacked_too_large");

  tight.max_file_bytes = packed.size() - 1;
  EXPECT_EQ(reason(extract_kml(packed, tight)), "too_large");
  EXPECT_EQ(reason(extract_kml(bytes(big), tight)), "too_large");  // bare KML too

  ArchiveLimits few;
  few.max_entries = 3;
  const auto many = write_zip({{"doc.kml", kDoc}, {"a", "1"}, {"b", "2"}, {"c", "3"}});
  EXPECT_EQ(reason(extract_kml(many, few)), "too_many_entries");
  EXPECT_TRUE(extract_kml(write_zip({{"doc.kml", kDoc}, {"a", "1"}, {"b", "2"}}), few));
}

TEST(Archive, AnEntryThatInflatesBeyondItsDeclaredSizeIsRefused) {
  // Patch the declared size of a one-entry zip down to 1,000 bytes: the reader must stop
  // after 1,001 bytes instead of trusting the stream.
  auto zip = write_zip({{"doc.kml", test::kml(std::string(400'000, ' '))}});
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<std::byte>((v >> (8 * i)) & 0xFF);
  };
  put(22, 1000);
  for (std::size_t at = 0; at + 4 <= zip.size(); ++at)
    if (std::memcmp(zip.data() + at, "PK\x01\x02", 4) == 0) put(at + 24, 1000);
  EXPECT_EQ(reason(extract_kml(zip)), "unpacked_too_large");
}

}  // namespace
}  // namespace tessaray::cloud::kmz
