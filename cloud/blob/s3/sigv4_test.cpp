// Signature Version 4 against the published AWS vectors: the signature test suite (service
// "service", 2015-08-30) and the examples of the S3 documentation (2013-05-24).
#include "cloud/blob/s3/sigv4.hpp"

#include <gtest/gtest.h>

using namespace tessaray::cloud::blob::s3;

namespace {

const std::string empty_sha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const Credentials suite_key{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", std::nullopt};
const Scope suite_scope{"us-east-1", "service", "20150830T123600Z"};
const Credentials s3_key{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", std::nullopt};
const Scope s3_scope{"us-east-1", "s3", "20130524T000000Z"};

Request suite_request(std::string method, std::vector<std::pair<std::string, std::string>> query = {},
                      std::vector<std::pair<std::string, std::string>> extra = {}) {
  Request r{std::move(method),
            "/",
            std::move(query),
            {{"Host", "example.amazonaws.com"}, {"X-Amz-Date", "20150830T123600Z"}},
            empty_sha};
  for (auto& h : extra) r.headers.push_back(std::move(h));
  return r;
}

}  // namespace

TEST(SigV4, TheSignatureTestSuite) {
  struct Case {
    std::string name;
    Request request;
    std::string signature;
  };
  const std::vector<Case> cases{
      {"get-vanilla", suite_request("GET"),
       "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"},
      {"post-vanilla", suite_request("POST"),
       "5da7c1a2acd57cee7505fc6676e4e544621c30862966e37dddb68e92efbe5d6b"},
      {"get-vanilla-query-order-key-case", suite_request("GET", {{"Param2", "value2"}, {"Param1", "value1"}}),
       "b97d918cfa904a5beff61c982a1b6f458b799221646efd99d3219ec94cdf2500"},
      {"get-vanilla-query-order-key", suite_request("GET", {{"Param1", "value2"}, {"Param1", "value1"}}),
       "5772eed61e12b33fae39ee5e7012498b51d56abc0abb7c60486157bd471c4694"},
      {"get-vanilla-query-order-value", suite_request("GET", {{"Param1", "value2"}, {"Param1", "Value1"}}),
       "eedbc4e291e521cf13422ffca22be7d2eb8146eecf653089df300a15b2382bd1"},
      {"post-header-value-case", suite_request("POST", {}, {{"My-Header1", "VALUE1"}}),
       "cdbc9802e29d2942e5e10b5bccfdd67c5f22c7c4e8ae67b53629efa58b974b7d"},
      {"get-header-key-duplicate",
       suite_request("GET", {},
                     {{"My-Header1", "value2"}, {"My-Header1", "value2"}, {"My-Header1", "value1"}}),
       "c9d5ea9f3f72853aea855b47ea873832890dbdd183b4468f858259531a5138ea"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(signature(suite_key, suite_scope, c.request), c.signature) << c.name;
    EXPECT_EQ(
        authorization(suite_key, suite_scope, c.request),
        "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, SignedHeaders=" +
            signed_headers(c.request) + ", Signature=" + c.signature)
        << c.name;
  }
  // The intermediate texts of get-vanilla.
  const auto vanilla = suite_request("GET");
  EXPECT_EQ(
      canonical_request(vanilla),
      "GET\n/\n\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\nhost;x-amz-date\n" + empty_sha);
  EXPECT_EQ(string_to_sign(suite_scope, vanilla),
            "AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
            "bb579772317eb040ac9ed261061d46c1f17a8133879d6129b6e1c25292927e63");
}

TEST(SigV4, TheS3DocumentationExamples) {
  // GET Object with a Range header, signed in the Authorization header.
  const Request get{"GET",
                    "/test.txt",
                    {},
                    {{"Host", "examplebucket.s3.amazonaws.com"},
                     {"Range", "bytes=0-9"},
                     {"x-amz-content-sha256", empty_sha},
                     {"x-amz-date", "20130524T000000Z"}},
                    empty_sha};
  EXPECT_EQ(signature(s3_key, s3_scope, get),
            "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");

  // PUT Object: a key with a character that is encoded, a signed payload.
  const std::string body_sha = "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072";
  const Request put{"PUT",
                    "/test$file.text",
                    {},
                    {{"Host", "examplebucket.s3.amazonaws.com"},
                     {"Date", "Fri, 24 May 2013 00:00:00 GMT"},
                     {"x-amz-date", "20130524T000000Z"},
                     {"x-amz-storage-class", "REDUCED_REDUNDANCY"},
                     {"x-amz-content-sha256", body_sha}},
                    body_sha};
  EXPECT_EQ(signature(s3_key, s3_scope, put),
            "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd");

  // A pre-signed GET address, valid for a day.
  const Request presigned{"GET", "/test.txt", {}, {{"Host", "examplebucket.s3.amazonaws.com"}}, ""};
  EXPECT_EQ(
      presigned_query(s3_key, s3_scope, presigned, 86400),
      "X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=AKIAIOSFODNN7EXAMPLE%2F20130524%2Fus-east-1%2Fs3%"
      "2Faws4_request&X-Amz-Date=20130524T000000Z&X-Amz-Expires=86400&X-Amz-SignedHeaders=host&X-Amz-"
      "Signature=aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404");
}

TEST(SigV4, EncodingAndDates) {
  EXPECT_EQ(uri_encode("a b/c~d*é", true), "a%20b/c~d%2A%C3%A9");
  EXPECT_EQ(uri_encode("a/b", false), "a%2Fb");
  EXPECT_EQ(encoded_path(""), "/");
  EXPECT_EQ(canonical_query({{"b", "2"}, {"a", "x y"}, {"a", "1"}}), "a=1&a=x%20y&b=2");
  EXPECT_EQ(amz_date(1440938160), "20150830T123600Z");
}
