// The texts the sign-in writes and reads, compared byte for byte.
#include <gtest/gtest.h>

#include <regex>

#include "callback.hpp"
#include "expiry.hpp"
#include "http_status.hpp"
#include "pkce.hpp"
#include "signin_flow.hpp"
#include "token_endpoint.hpp"
#include "url_encoding.hpp"

namespace tessaray::oauth {
namespace {

// The expected text has a '-' and no '=' at the end, so the ordinary base64 alphabet or padding
// would fail here.
TEST(Pkce, ChallengeIsBase64UrlOfSha256) {
  // The worked example of RFC 7636, appendix B.
  EXPECT_EQ(s256_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, FreshValuesHaveTheirLengthsAndAlphabet) {
  // regex_match must fit the whole text, so the counts fix exact lengths. Each character carries 6
  // bits: 256 bits round up to 43 characters, and 128 bits to 22.
  const std::regex verifier_form("[A-Za-z0-9_-]{43}");
  const std::regex state_form("[A-Za-z0-9_-]{22}");
  auto first = make_pkce_values();
  auto second = make_pkce_values();
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(std::regex_match(first->verifier, verifier_form)) << first->verifier;
  EXPECT_TRUE(std::regex_match(first->state, state_form)) << first->state;
  EXPECT_EQ(first->challenge, s256_challenge(first->verifier));
  // A chance match between two draws this long is out of practical reach, so equal values would
  // mean a constant or reused source.
  EXPECT_NE(first->verifier, second->verifier);
  EXPECT_NE(first->state, second->state);
}

// The redirect address and the scope change under encoding, while the '-' and '_' in the state and
// challenge must come through as they are.
TEST(AuthorizationUrl, IsBuiltAndEncodedExactly) {
  EXPECT_EQ(authorization_url("https://idp.example", "tessarayLocal001", "http://127.0.0.1:53283",
                              "st_-ate0123456789abcd", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"),
            "https://idp.example/oauth/authorize?response_type=code&client_id=tessarayLocal001"
            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A53283&scope=profile%20email%20offline_access"
            "&state=st_-ate0123456789abcd"
            "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"
            "&code_challenge_method=S256");
}

TEST(UrlEncoding, PercentAndFormEncodingsDifferWhereTheyShould) {
  // Holds the characters on which the two encodings part: a space becomes %20 or '+', '~' is kept
  // or becomes %7E, and '*' becomes %2A or is kept. The two bytes of the accented letter are
  // escaped one by one. The empty value of "k" must still write its '='.
  const std::string text = "a b+c/d=e~f*g-h.i_j\xC3\xA9&";
  EXPECT_EQ(percent_encode(text), "a%20b%2Bc%2Fd%3De~f%2Ag-h.i_j%C3%A9%26");
  EXPECT_EQ(form_encode({{"x y", text}, {"k", ""}}), "x+y=a+b%2Bc%2Fd%3De%7Ef*g-h.i_j%C3%A9%26&k=");
}

TEST(UrlEncoding, FormDecodeSplitsAtFirstEqualsAndDecodes) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // The empty piece between the two '&' is dropped, and "b" without '=' gets an empty value. %41
  // and %2b decode to 'A' and '+', a bare '+' is a space, and the malformed %zz and cut-off %4
  // stay as written.
  EXPECT_EQ(form_decode("a=1=2&&b&c+d=%41%2b+%zz%4"), (Pairs{{"a", "1=2"}, {"b", ""}, {"c d", "A+ %zz%4"}}));
  // Decoded bytes that are not UTF-8 cannot reach error texts or JSON answers as they are.
  EXPECT_EQ(form_decode("error=%FF%C3%A9%ED%A0%80%C3"),
            (Pairs{{"error", "\xEF\xBF\xBD\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}));
}

// One row of the table below: the request target, the verdict it must get, and a name printed when
// the row fails.
struct CallbackCase {
  const char* name;
  const char* target;
  std::variant<NotTheCallback, CallbackCode, CallbackRefused> expected;
};

bool same(const CallbackVerdict& a, const CallbackVerdict& b) {
  // With equal indexes both sides hold the same alternative, so the std::get calls below cannot
  // throw. NotTheCallback has no text to compare, and the matching index is enough.
  if (a.index() != b.index()) return false;
  if (auto* code = std::get_if<CallbackCode>(&a)) return code->code == std::get<CallbackCode>(b).code;
  if (auto* refused = std::get_if<CallbackRefused>(&a)) {
    return refused->error == std::get<CallbackRefused>(b).error;
  }
  return true;
}

// The rows are judged with "S1" as the expected state. An error is reported even when no state
// came with it, a missing state counts as a mismatch, and the missing code is reported only once
// the state has matched.
TEST(Callback, RedirectsAreJudgedByErrorThenStateThenCode) {
  const std::string mismatch = "OAuth state mismatch — possible CSRF or stale callback";
  const CallbackCase cases[] = {
      {"site icon", "/favicon.ico", NotTheCallback{}},
      {"unrelated query", "/?foo=bar", NotTheCallback{}},
      {"good", "/?code=abc&state=S1", CallbackCode{"abc"}},
      {"code is decoded", "/cb?state=S1&code=a+b%2Fc", CallbackCode{"a b/c"}},
      {"wrong state", "/?code=abc&state=S2", CallbackRefused{mismatch}},
      {"state only differs in case", "/?code=abc&state=s1", CallbackRefused{mismatch}},
      {"code without state", "/?code=abc", CallbackRefused{mismatch}},
      {"error wins over code", "/?code=abc&state=S1&error=access_denied",
       CallbackRefused{"OAuth error: access_denied"}},
      {"error is decoded", "/?error=bad+thing%21", CallbackRefused{"OAuth error: bad thing!"}},
      {"state without code", "/?state=S1", CallbackRefused{"missing authorization code in callback"}},
      {"last state is compared", "/?state=S2&code=abc&state=S1", CallbackCode{"abc"}},
      {"last state is compared (wrong)", "/?state=S1&code=abc&state=S2", CallbackRefused{mismatch}},
      {"not an absolute path", "*",
       CallbackRefused{"parse callback URL: the request target \"*\" is not an absolute path"}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(same(classify_callback(c.target, "S1"), c.expected)) << c.name;
  }
}

TEST(Expiry, FractionHasTheFewestExactDigitsAndOffsetIsWritten) {
  const std::int64_t t = 1781696096;  // 2026-06-17T11:34:56Z
  EXPECT_EQ(format_rfc3339_utc(t, 0), "2026-06-17T11:34:56+00:00");
  EXPECT_EQ(format_rfc3339_utc(t, 120'000'000), "2026-06-17T11:34:56.120+00:00");
  // One microsecond needs six digits, because three would write .000 and lose it.
  EXPECT_EQ(format_rfc3339_utc(t, 1'000), "2026-06-17T11:34:56.000001+00:00");
  EXPECT_EQ(format_rfc3339_utc(t, 123'456'789), "2026-06-17T11:34:56.123456789+00:00");
  EXPECT_EQ(format_rfc3339_utc(0, 5), "1970-01-01T00:00:00.000000005+00:00");
}

TEST(Expiry, AddsSecondsAndRefusesInstantsRfc3339CannotWrite) {
  using namespace std::chrono;
  // The 250 ms must survive the addition: 11:34:56.250 plus 3600 seconds is 12:34:56.250.
  const system_clock::time_point now{seconds{1781696096} + milliseconds{250}};
  EXPECT_EQ(expiry_after(now, 3600), "2026-06-17T12:34:56.250+00:00");
  EXPECT_EQ(expiry_after(now, 0), "2026-06-17T11:34:56.250+00:00");
  // The largest 64-bit value would turn into -1 if it were cast to signed before the range check,
  // giving an expiry one second in the past.
  EXPECT_FALSE(expiry_after(now, 18'446'744'073'709'551'615ull));
}

TEST(TokenResponse, RequiresTextTokenAndUnsignedExpiry) {
  auto full = parse_token_response(
      R"({"access_token":"a","refresh_token":"r","expires_in":3600,"token_type":"Bearer"})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->access_token, "a");
  EXPECT_EQ(full->refresh_token, "r");
  EXPECT_EQ(full->expires_in, 3600u);
  // A null refresh token counts as absent, whereas the number 5 in the list below is refused. A
  // lifetime of 0 is accepted.
  auto no_refresh = parse_token_response(R"({"access_token":"a","expires_in":0,"refresh_token":null})");
  ASSERT_TRUE(no_refresh);
  EXPECT_FALSE(no_refresh->refresh_token);

  // Covers a negative, fractional, quoted or missing lifetime, a missing or numeric access token,
  // a numeric refresh token, a root that is not an object, and text that is not JSON.
  for (const char* bad :
       {R"({"access_token":"a","expires_in":-1})", R"({"access_token":"a","expires_in":1.5})",
        R"({"access_token":"a","expires_in":"3600"})", R"({"access_token":"a"})", R"({"expires_in":3600})",
        R"({"access_token":7,"expires_in":3600})",
        R"({"access_token":"a","refresh_token":5,"expires_in":3600})", R"(["access_token"])", "",
        "not json"}) {
    EXPECT_FALSE(parse_token_response(bad)) << bad;
  }
}

TEST(HttpStatus, CarriesTheStandardReasonPhrase) {
  EXPECT_EQ(status_with_reason(401), "401 Unauthorized");
  EXPECT_EQ(status_with_reason(400), "400 Bad Request");
  EXPECT_EQ(status_with_reason(503), "503 Service Unavailable");
  // 599 has no registered phrase, so the code stands alone, without a trailing space.
  EXPECT_EQ(status_with_reason(599), "599");
}

}  // namespace
}  // namespace tessaray::oauth
