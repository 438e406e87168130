/*
 * Pins the text helpers and the timestamp format with fixed inputs, mostly the edge cases where a
 * looser version would accept or alter too much.
 */
#include "cloud/common/text.hpp"

#include <gtest/gtest.h>

#include "cloud/common/time.hpp"

using namespace tessaray::cloud::common;

TEST(Text, Utf8LengthCountsCodePointsAndRefusesBrokenText) {
  EXPECT_EQ(utf8_length("abc"), 3u);
  // Eight code points in 16 bytes, with sequences of one, two, three and four bytes, so each
  // lead-byte branch runs.
  EXPECT_EQ(utf8_length("Żółw ☀ 𝄞"), 8u);
  EXPECT_EQ(utf8_length(""), 0u);
  EXPECT_EQ(utf8_length("\xC3"), std::nullopt);          // cut short
  EXPECT_EQ(utf8_length("\xC0\xAF"), std::nullopt);      // overlong "/"
  EXPECT_EQ(utf8_length("\xED\xA0\x80"), std::nullopt);  // surrogate
  EXPECT_EQ(utf8_length("a\xFF"), std::nullopt);
}

TEST(Text, Sha256HexIsStrictLowerCase) {
  const std::string good(64, 'a');
  EXPECT_TRUE(is_sha256_hex(good));
  EXPECT_FALSE(is_sha256_hex(std::string(64, 'A')));
  EXPECT_FALSE(is_sha256_hex(std::string(63, 'a')));
  EXPECT_FALSE(is_sha256_hex(std::string(65, 'a')));
  EXPECT_FALSE(is_sha256_hex(std::string(63, 'a') + "g"));
}

TEST(Text, FormDecodingFollowsUrlencodedRules) {
  // Covers a repeated name, a plus sign beside an escaped one, a name without a value, an escape
  // with wrong digits and one cut short.
  auto form = parse_form("a=1&b=x+y%2Bz&a=2&flag&c=%zz&d=%4");
  EXPECT_EQ(form["a"], "2");
  EXPECT_EQ(form["b"], "x y+z");
  EXPECT_EQ(form["flag"], "");
  EXPECT_EQ(form["c"], "%zz");
  EXPECT_EQ(form["d"], "%4");
  EXPECT_EQ(url_encode("http://127.0.0.1:53281"), "http%3A%2F%2F127.0.0.1%3A53281");
  EXPECT_EQ(html_escape("<a href=\"x\">'&'</a>"), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
}

TEST(Time, TimestampsAreUtcWithMillisecondsAndZ) {
  EXPECT_EQ(iso_utc_from_unix(0), "1970-01-01T00:00:00.000Z");
  // 1700000000123 ms splits into 1700000000 s and 123 ms.
  EXPECT_EQ(iso_utc(Clock::time_point{std::chrono::milliseconds{1700000000123}}), "2023-11-14T22:13:20.123Z");
}
