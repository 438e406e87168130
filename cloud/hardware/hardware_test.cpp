// The hardware operations through a whole server: upload, list, download and delete of module
// and inverter files, the catalogue every user sees, the limits and another user's files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "cloud/crypto/hashing.hpp"
#include "cloud/server/test_cloud.hpp"

using namespace tessaray::cloud;
using nlohmann::json;
using testkit::is_id;
using testkit::is_url;
using testkit::is_utc;
using testkit::path_of;
using testkit::TestCloud;

namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(TESSARAY_TESTDATA) + "/hardware/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), {}};
}

// A request that got no response fails the test and returns null JSON, as there is no body to
// parse. A body that is not JSON comes back as a discarded value and does not throw.
json body_of(const httplib::Result& r, int status) {
  EXPECT_TRUE(r);
  if (!r) return {};
  EXPECT_EQ(r->status, status) << r->body;
  return json::parse(r->body, nullptr, false);
}

// Unwraps a successful answer, whose payload sits under "data" beside "success".
json data_of(const httplib::Result& r, int status) {
  const auto b = body_of(r, status);
  EXPECT_EQ(b["success"], true) << b;
  return b["data"];
}

// Returns the error object, so that a test can go on to check its message.
json error_of(const httplib::Result& r, int status, const std::string& code) {
  const auto b = body_of(r, status);
  EXPECT_EQ(b["success"], false);
  EXPECT_EQ(b["error"]["code"], code);
  return b["error"];
}

// The members every file record has, with the kinds the client's schemas check.
void expect_common(const json& f) {
  EXPECT_TRUE(is_id(f["id"])) << f;
  EXPECT_TRUE(f["provenance"] == "USER" || f["provenance"] == "SYSTEM");
  EXPECT_TRUE(f["ownerUserId"].is_string() || f["ownerUserId"].is_null());
  EXPECT_TRUE(f["originalFileName"].is_string());
  // contains() shows that the member is sent as null and not left out.
  EXPECT_TRUE(f.contains("displayName") && f["displayName"].is_null());
  EXPECT_TRUE(f["fileSize"].is_number_integer() && f["fileSize"].get<long long>() >= 0);
  // A SHA-256 digest has 32 bytes, which makes 64 hex digits.
  EXPECT_TRUE(f["fileSha256"].is_string() && f["fileSha256"].get<std::string>().size() == 64);
  EXPECT_TRUE(f["parseStatus"] == "OK" || f["parseStatus"] == "PARTIAL" || f["parseStatus"] == "FAILED");
  EXPECT_TRUE(f["parseError"].is_string() || f["parseError"].is_null());
  EXPECT_TRUE(f["manufacturer"].is_string() && f["model"].is_string());
  EXPECT_TRUE(is_utc(f["createdAt"]) && is_utc(f["updatedAt"]));
  EXPECT_TRUE(is_url(f["downloadUrl"]));
  EXPECT_TRUE(f["yearBegin"].is_null() || f["yearBegin"].is_number_integer());
}

// Used for files of every status, so it allows null wherever a reading may lack a value. The power
// and isBifacial must be there even for a FAILED file.
void expect_module(const json& f) {
  expect_common(f);
  EXPECT_TRUE(f["pnomWp"].is_number());
  for (const char* k : {"widthM", "heightM", "weightKg", "muPmppPctPerC", "iscA", "vocV", "impA", "vmpV",
                        "bifacialityFactor"})
    EXPECT_TRUE(f[k].is_null() || f[k].is_number()) << k;
  // These have to be whole numbers in the JSON itself: 72 passes and 72.0 does not, a difference
  // the reader tests cannot see because they compare by value.
  for (const char* k : {"cellCount", "vMaxIecV"})
    EXPECT_TRUE(f[k].is_null() || f[k].is_number_integer()) << k;
  EXPECT_TRUE(f["technology"].is_null() || f["technology"].is_string());
  EXPECT_TRUE(f["isBifacial"].is_boolean());
}

// As with modules, a failed reading must still give a power, a transformer flag and one of the
// three topologies.
void expect_inverter(const json& f) {
  expect_common(f);
  EXPECT_TRUE(f["pnomConvKw"].is_number());
  for (const char* k : {"pmaxOutKw", "efficiencyEuroPct", "efficiencyMaxPct", "vNomAcV", "vmppMinV",
                        "vmppMaxV", "inomAcA", "imaxAcA"})
    EXPECT_TRUE(f[k].is_null() || f[k].is_number()) << k;
  EXPECT_TRUE(f["phases"].is_null() || f["phases"].is_string());
  EXPECT_TRUE(f["hasIsolationTransformer"].is_boolean());
  EXPECT_TRUE(f["topology"] == "STRING" || f["topology"] == "CENTRAL" || f["topology"] == "MICRO");
}

// The tests compare exact numbers of a user's files, so `user` must start each one without
// uploads.
class Hardware : public testkit::CloudTest {
 protected:
  // GoogleTest calls this once before the first test of the suite, not before each test.
  static void SetUpTestSuite() { share_cloud(); }

  // The server looks for the part named "file"; RefusesWhatItCannotTake shows that another name is
  // answered with 400.
  httplib::Result upload(const std::string& path, const std::string& name, const std::string& bytes,
                         const httplib::Headers& h) {
    const httplib::MultipartFormDataItems form{{"file", bytes, name, "application/octet-stream"}};
    return cloud->client().Post(path, h, form);
  }

  json list(const std::string& path, const httplib::Headers& h) {
    return data_of(cloud->client().Get(path, h), 200);
  }

  // Listings hold the catalogue too, so a test has to filter by provenance before it counts or
  // indexes its own uploads.
  static json users_files(const json& list) {
    json out = json::array();
    for (const auto& f : list)
      if (f["provenance"] == "USER") out.push_back(f);
    return out;
  }
};

TEST_F(Hardware, AModuleFromUploadToDeletion) {
  const auto bytes = fixture("bifacial-bom.PAN");
  // The name is sent with a Windows directory in front, and only the last part may be kept.
  const auto created =
      data_of(upload("/v2/hardware/modules", "C:\\Data\\bifacial-bom.PAN", bytes, auth), 201);
  expect_module(created);
  EXPECT_EQ(created["provenance"], "USER");
  EXPECT_EQ(created["ownerUserId"], user.user_id);
  EXPECT_EQ(created["originalFileName"], "bifacial-bom.PAN");
  EXPECT_EQ(created["fileSize"], bytes.size());
  EXPECT_EQ(created["fileSha256"], crypto::sha256_hex(bytes));
  EXPECT_EQ(created["parseStatus"], "OK");
  EXPECT_EQ(created["parseError"], nullptr);
  EXPECT_EQ(created["model"], "SW-580-BG");
  EXPECT_EQ(created["pnomWp"], 580.0);
  EXPECT_EQ(created["bifacialityFactor"], 0.8);

  const auto mine = users_files(list("/v2/hardware/modules", auth));
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0]["id"], created["id"]);
  // The request carries no authorization headers: the listed URL is enough to fetch the file,
  // although the listing itself needs a token.
  const auto download = cloud->client().Get(path_of(mine[0]["downloadUrl"]));
  ASSERT_TRUE(download);
  EXPECT_EQ(download->status, 200);
  EXPECT_EQ(download->body, bytes) << "the original bytes, BOM included";

  const std::string path = "/v2/hardware/modules/" + created["id"].get<std::string>();
  // The id exists, but as a module. The inverter path must answer 404 and leave the file alone,
  // which the 204 of the next delete confirms.
  error_of(cloud->client().Delete("/v2/hardware/inverters/" + created["id"].get<std::string>(), auth), 404,
           "NOT_FOUND");
  EXPECT_EQ(cloud->client().Delete(path, auth)->status, 204);
  EXPECT_EQ(users_files(list("/v2/hardware/modules", auth)), json::array());
  // The URL was handed out before the deletion and must stop working with it.
  EXPECT_EQ(cloud->client().Get(path_of(mine[0]["downloadUrl"]))->status, 404);
  // Deleting again is an error and not a silent success.
  error_of(cloud->client().Delete(path, auth), 404, "NOT_FOUND");
}

TEST_F(Hardware, FileNamesAreKeptAsTextADatabaseCanHold) {
  // Control characters (U+0000 above all) are dropped, and a long name is cut between characters.
  std::string long_name;
  // The name grows to 400 bytes. The 254 bytes expected below are 127 whole characters; one byte
  // more would keep half of the next one and leave invalid UTF-8.
  for (int i = 0; i < 200; ++i) long_name += "\xc3\xa9";  // é, two bytes each
  // The first name is built with its length, 14, because a plain literal would end at the U+0000.
  // Without the two control characters 12 bytes remain.
  const struct {
    std::string sent, kept;
  } cases[] = {
      {std::string("bi\0facial\x01.PAN", 14), "bifacial.PAN"},
      {long_name, long_name.substr(0, 254)},
  };
  const auto bytes = fixture("bifacial-bom.PAN");
  // The same bytes are sent under both names and each upload gets 201, so equal content is no
  // reason to refuse a file.
  for (const auto& c : cases) {
    const auto created = data_of(upload("/v2/hardware/modules", c.sent, bytes, auth), 201);
    EXPECT_EQ(created["originalFileName"], c.kept);
  }
}

// A file that cannot be read is still accepted with 201, and the trouble shows only in parseStatus
// and parseError. The last case sends a good inverter file to the module path, which makes it
// FAILED there.
TEST_F(Hardware, FilesOfEveryStatusAreStoredAndListedNewestFirst) {
  struct Case {
    const char* path;
    const char* file;
    const char* status;
  };
  const Case cases[] = {
      {"/v2/hardware/inverters", "string-crlf.OND", "OK"},
      {"/v2/hardware/inverters", "micro.OND", "OK"},
      {"/v2/hardware/modules", "no-dimensions.PAN", "PARTIAL"},
      {"/v2/hardware/modules", "broken.PAN", "FAILED"},
      {"/v2/hardware/modules", "central.OND", "FAILED"},
  };
  for (const auto& c : cases) {
    const auto r = data_of(upload(c.path, c.file, fixture(c.file), auth), 201);
    EXPECT_EQ(r["parseStatus"], c.status) << c.file;
    EXPECT_EQ(r["parseError"].is_null(), std::string(c.status) == "OK") << c.file;
  }
  const auto modules = users_files(list("/v2/hardware/modules", auth));
  ASSERT_EQ(modules.size(), 3u);
  // Runs over one PARTIAL and two FAILED records, so the full set of members is checked where
  // values are missing.
  for (const auto& m : modules) expect_module(m);
  // Modules went up as no-dimensions, broken, central, so newest first puts central.OND at 0 and
  // no-dimensions.PAN at 2. Among the inverters micro.OND came last and leads.
  EXPECT_EQ(modules[0]["originalFileName"], "central.OND");
  EXPECT_EQ(modules[2]["originalFileName"], "no-dimensions.PAN");
  const auto inverters = users_files(list("/v2/hardware/inverters", auth));
  ASSERT_EQ(inverters.size(), 2u);
  for (const auto& i : inverters) expect_inverter(i);
  EXPECT_EQ(inverters[0]["topology"], "MICRO");
  EXPECT_EQ(inverters[1]["topology"], "STRING");
}

TEST_F(Hardware, EveryUserSeesTheCatalogueButCannotDeleteIt) {
  // Nothing has been uploaded in this test, so both lists should hold catalogue files alone and
  // the loops can demand SYSTEM of every module.
  const auto modules = list("/v2/hardware/modules", auth);
  const auto inverters = list("/v2/hardware/inverters", auth);
  std::set<std::string> topologies;
  // Each module sets one of the two flags, so both are true only when the catalogue has both
  // kinds.
  bool bifacial = false, monofacial = false;
  for (const auto& m : modules) {
    expect_module(m);
    EXPECT_EQ(m["provenance"], "SYSTEM");
    EXPECT_EQ(m["ownerUserId"], nullptr);
    // Stricter than for uploads: a catalogue file that reads only in part fails the test.
    EXPECT_EQ(m["parseStatus"], "OK") << m["originalFileName"] << m["parseError"];
    (m["isBifacial"] == true ? bifacial : monofacial) = true;
  }
  for (const auto& i : inverters) {
    expect_inverter(i);
    EXPECT_EQ(i["parseStatus"], "OK") << i["originalFileName"] << i["parseError"];
    topologies.insert(i["topology"].get<std::string>());
  }
  EXPECT_TRUE(bifacial && monofacial);
  // A micro-inverter is not required of the catalogue.
  EXPECT_TRUE(topologies.contains("STRING") && topologies.contains("CENTRAL"));

  const std::string path = "/v2/hardware/modules/" + modules[0]["id"].get<std::string>();
  // The user can see this file, so the answer is a conflict; 404 is for files the user cannot see.
  error_of(cloud->client().Delete(path, auth), 409, "CONFLICT");
  EXPECT_EQ(list("/v2/hardware/modules", auth).size(), modules.size());
  const auto download = cloud->client().Get(path_of(modules[0]["downloadUrl"]));
  EXPECT_EQ(download->status, 200);
  // Compares the stored digest with the bytes actually served, which ties the catalogue row to its
  // object.
  EXPECT_EQ(crypto::sha256_hex(download->body), modules[0]["fileSha256"]);
}

TEST_F(Hardware, AnotherUsersFileDoesNotExist) {
  const auto mine =
      data_of(upload("/v2/hardware/inverters", "central.OND", fixture("central.OND"), auth), 201);
  // The address contains the first user's id, which keeps it apart from those made for other
  // users.
  const auto other = cloud->add_user("other-" + user.user_id + "@example.com");
  const auto theirs = TestCloud::bearer(cloud->token_for(other));
  EXPECT_EQ(users_files(list("/v2/hardware/inverters", theirs)), json::array());
  const auto e =
      error_of(cloud->client().Delete("/v2/hardware/inverters/" + mine["id"].get<std::string>(), theirs), 404,
               "NOT_FOUND");
  // The message repeats only the id from the request and does not reveal that the file belongs to
  // someone else.
  EXPECT_EQ(e["message"], "Inverter file not found: " + mine["id"].get<std::string>());
  // The refused delete must not have removed the owner's file.
  EXPECT_EQ(users_files(list("/v2/hardware/inverters", auth)).size(), 1u);
}

TEST_F(Hardware, RefusesWhatItCannotTake) {
  // 262144 bytes is 256 * 1024, the largest size accepted. Spaces are no parameter file, so the
  // upload is stored as FAILED: size decides on refusal, content does not.
  std::string limit(262144, ' ');
  const auto at_limit = data_of(upload("/v2/hardware/modules", "spaces.PAN", limit, auth), 201);
  EXPECT_EQ(at_limit["fileSize"], 262144);
  EXPECT_EQ(at_limit["parseStatus"], "FAILED");
  // Counted after the upload at the limit, so the last check shows that none of the refused
  // requests left a record.
  const auto before = users_files(list("/v2/hardware/modules", auth)).size();

  const auto big = error_of(upload("/v2/hardware/modules", "big.PAN", std::string(262145, 'x'), auth), 413,
                            "VALIDATION_ERROR");
  EXPECT_EQ(big["message"], "The file has 262145 bytes; at most 262144 bytes are accepted");
  // A JSON body instead of a multipart form.
  error_of(cloud->client().Post("/v2/hardware/modules", auth, "{}", "application/json"), 400,
           "VALIDATION_ERROR");
  // A proper form whose only part has the wrong name, so there is no file to take.
  const httplib::MultipartFormDataItems wrong_part{
      {"upload", "PVObject_=pvModule\n", "a.PAN", "application/octet-stream"}};
  error_of(cloud->client().Post("/v2/hardware/modules", auth, wrong_part), 400, "VALIDATION_ERROR");
  error_of(cloud->client().Get("/v2/hardware/modules"), 401, "UNAUTHORIZED");
  EXPECT_EQ(users_files(list("/v2/hardware/modules", auth)).size(), before);
}

}  // namespace
