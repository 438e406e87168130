// The support operations through a whole server: the request rules, the records, isolation
// between users and the binding of attachments to the user who uploaded them.
#include "cloud/common/time.hpp"
#include "cloud/support/test_client.hpp"

using namespace tessaray::cloud;
using namespace tessaray::cloud::support::testing;
using testkit::TestCloud;

namespace {

// Two users on one server let a test set one against the other. Each test builds its own fixture,
// so it starts without tickets.
class Support : public ::testing::Test {
 protected:
  TestCloud cloud;
  SupportUser alice{cloud, "alice@example.com"};
  SupportUser bob{cloud, "bob@example.com"};
};

// Counts copies, not bytes: 255 times "é" is 510 bytes of UTF-8 but 255 characters, which the
// filename rule accepts.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

// Sends each operation a valid body with one change, so that a refusal can only come from that
// change.
TEST_F(Support, RequestRules) {
  // A project that exists but belongs to the other user, for the ownership case below.
  const auto bobs_project = bob.project("Bob's site");
  const auto ticket = alice.create()["id"].get<std::string>();
  // The valid bodies that the cases start from. Each is also sent unchanged, to show that it
  // really is accepted.
  const json ok_upload = {{"filename", "a.png"}, {"sizeBytes", 10}, {"contentType", "image/png"}};
  const json ok_create = {{"subject", "Help"},
                          {"category", "how_to"},
                          {"body", "How do I?"},
                          {"projectId", nullptr},
                          {"attachmentIds", json::array()}};
  const json ok_reply = {{"body", "More"}, {"attachmentIds", json::array()}};
  const std::string upload = "/v2/support/attachments/upload-url", create = "/v2/support/tickets",
                    reply = "/v2/support/tickets/" + ticket + "/messages";

  struct Case {
    std::string path;
    json base;
    json change;  // members laid over the base; null members are removed
    int status;
    std::string message;  // of a refusal
  };
  // A changed member equal to this marker is erased from the body, which is how a case leaves a
  // member out. A null would be sent as null, as projectId is in ok_create.
  const json drop = "<drop>";
  // Limits are tried on both sides: 255 and 256 characters, 80 and 81, 52,428,800 bytes and one
  // more. 9223372036854775808 is 2^63, one past the largest signed value, so it is reported as no
  // integer. 209,715,200 bytes are exactly 200 MiB and show as 200.0, with nothing rounded up. An
  // unknown project and Bob's project get the same message, so the answer does not tell which ids
  // exist.
  const std::vector<Case> cases = {
      {upload, ok_upload, json::object(), 200, ""},
      {upload, ok_upload, {{"filename", repeat("é", 255)}}, 200, ""},
      {upload, ok_upload, {{"filename", ""}}, 400, "filename must be 1 to 255 characters"},
      {upload, ok_upload, {{"filename", repeat("a", 256)}}, 400, "filename must be 1 to 255 characters"},
      {upload, ok_upload, {{"filename", drop}}, 400, "filename must be 1 to 255 characters"},
      {upload, ok_upload, {{"sizeBytes", 1}}, 200, ""},
      {upload, ok_upload, {{"sizeBytes", 0}}, 400, "sizeBytes must be at least 1"},
      {upload, ok_upload, {{"sizeBytes", -3}}, 400, "sizeBytes must be at least 1"},
      {upload, ok_upload, {{"sizeBytes", 1.5}}, 400, "sizeBytes must be an integer number of bytes"},
      {upload, ok_upload, {{"sizeBytes", 52428800}}, 200, ""},
      {upload,
       ok_upload,
       {{"sizeBytes", 52428801}},
       400,
       "Attachments are limited to 50 MB; this file has 50.1 MB"},
      {upload,
       ok_upload,
       {{"sizeBytes", 209715200}},
       400,
       "Attachments are limited to 50 MB; this file has 200.0 MB"},
      {upload,
       ok_upload,
       {{"sizeBytes", 9223372036854775808ull}},
       400,
       "sizeBytes must be an integer number of bytes"},
      {upload, ok_upload, {{"sizeBytes", "10"}}, 400, "sizeBytes must be an integer number of bytes"},
      {upload, ok_upload, {{"contentType", ""}}, 400, "contentType must be a non-empty media type"},
      {upload,
       ok_upload,
       {{"contentType", "text/plain\r\nX-Evil: 1"}},
       400,
       "contentType must be a non-empty media type"},
      {create, ok_create, json::object(), 201, ""},
      {create, ok_create, {{"subject", repeat("ü", 80)}}, 201, ""},
      {create, ok_create, {{"subject", ""}}, 400, "subject must be 1 to 80 characters"},
      {create, ok_create, {{"subject", repeat("x", 81)}}, 400, "subject must be 1 to 80 characters"},
      {create, ok_create, {{"subject", 7}}, 400, "subject must be 1 to 80 characters"},
      {create,
       ok_create,
       {{"category", "other"}},
       400,
       "category must be one of bug, how_to, feature_request, billing, results"},
      {create,
       ok_create,
       {{"category", drop}},
       400,
       "category must be one of bug, how_to, feature_request, billing, results"},
      {create, ok_create, {{"body", ""}}, 400, "body must not be empty"},
      {create, ok_create, {{"body", drop}}, 400, "body must not be empty"},
      {create, ok_create, {{"projectId", drop}}, 201, ""},
      {create,
       ok_create,
       {{"projectId", "no-such-project"}},
       400,
       "projectId must be the id of one of your projects, or null"},
      {create,
       ok_create,
       {{"projectId", bobs_project}},
       400,
       "projectId must be the id of one of your projects, or null"},
      {create,
       ok_create,
       {{"projectId", 12}},
       400,
       "projectId must be the id of one of your projects, or null"},
      {create, ok_create, {{"attachmentIds", drop}}, 400, "attachmentIds must be an array of attachment ids"},
      {create, ok_create, {{"attachmentIds", {""}}}, 400, "attachmentIds must be an array of attachment ids"},
      {create,
       ok_create,
       {{"attachmentIds", {"no-such-attachment"}}},
       400,
       "attachmentIds[0] is not an attachment you uploaded"},
      {create,
       ok_create,
       {{"diagnostics", "v1"}},
       400,
       "diagnostics must be an object with the texts appVersion and os"},
      {reply, ok_reply, json::object(), 201, ""},
      {reply, ok_reply, {{"body", ""}}, 400, "body must not be empty"},
      {reply, ok_reply, {{"attachmentIds", drop}}, 400, "attachmentIds must be an array of attachment ids"},
  };
  for (const auto& c : cases) {
    // A copy, so that cases sharing a base do not affect each other.
    auto body = c.base;
    for (const auto& [k, v] : c.change.items())
      if (v == drop)
        body.erase(k);
      else
        body[k] = v;
    const auto a = alice.post(c.path, body);
    // Adds the path and the body sent to any failure below, which would otherwise not say which
    // case it was.
    SCOPED_TRACE(c.path + " " + body.dump());
    // Accepted cases are judged by their status alone; the checks after this block are for
    // refusals.
    if (c.status != 400) {
      EXPECT_EQ(a.status, c.status) << a.body.dump();
      continue;
    }
    EXPECT_EQ(refusal(a), c.message);
    // Besides the message, a refusal has to carry its list of issues.
    EXPECT_FALSE(a.body["error"]["details"]["issues"].empty());
  }
  // Kept out of the table because an array has no members to change. It is refused as a whole,
  // before the checks of single members.
  EXPECT_EQ(refusal(alice.post(create, json::array())), "Request body must be a JSON object");
}

// Checks the fields of a new ticket, then the order of the list before and after a reply.
TEST_F(Support, TicketRecordsAndTheirOrder) {
  const auto project = alice.project("North field");
  // Category and body are not given here, so the values expected below for them are the defaults
  // of the test client.
  const auto first = alice.create({{"subject", "First"}, {"projectId", project}});
  EXPECT_TRUE(testkit::is_id(first["id"]));
  EXPECT_EQ(first["subject"], "First");
  EXPECT_EQ(first["category"], "bug");
  EXPECT_EQ(first["status"], "open");
  // The text the ticket was opened with counts as its first message.
  EXPECT_EQ(first["messageCount"], 1);
  EXPECT_EQ(first["hasUnreadAdminReply"], false);
  EXPECT_TRUE(testkit::is_utc(first["lastActivityAt"]));
  // Compared as a whole object, so an extra member would fail too. The parentheses keep the macro
  // from splitting its arguments at the commas inside the braces.
  EXPECT_EQ(first["projectLink"], (json{{"projectId", project}, {"projectName", "North field"}}));
  // Both closing fields are there from the start and stay null while the ticket is open.
  EXPECT_TRUE(first["closedAt"].is_null());
  EXPECT_TRUE(first["closedBy"].is_null());
  ASSERT_EQ(first["messages"].size(), 1u);
  const auto& m = first["messages"][0];
  EXPECT_TRUE(testkit::is_id(m["id"]));
  EXPECT_EQ(m["author"], "user");
  EXPECT_EQ(m["authorName"], "User alice@example.com");
  EXPECT_EQ(m["body"], "Nothing shows after import.");
  EXPECT_TRUE(testkit::is_utc(m["postedAt"]));
  // A message without attachments has an empty array, not a null.
  EXPECT_EQ(m["attachments"], json::array());

  const auto second = alice.create({{"subject", "Second"}, {"category", "billing"}});
  EXPECT_TRUE(second["projectLink"].is_null());

  // Latest activity first; a reply moves a ticket to the top.
  auto list = alice.tickets();
  ASSERT_EQ(list.size(), 2u);
  // The second ticket was created later, so its activity is the latest.
  EXPECT_EQ(list[0]["id"], second["id"]);
  // The new message gives the older ticket the latest activity, which should swap the two.
  ASSERT_EQ(alice
                .post("/v2/support/tickets/" + first["id"].get<std::string>() + "/messages",
                      {{"body", "Still blank"}, {"attachmentIds", json::array()}})
                .status,
            201);
  list = alice.tickets();
  EXPECT_EQ(list[0]["id"], first["id"]);
  EXPECT_EQ(list[0]["messageCount"], 2);
  // The count catches fields of the full ticket, such as its messages, slipping into the list.
  EXPECT_EQ(list[0].size(), 7u) << "a summary carries exactly the summary fields";
}

TEST_F(Support, TicketsOfOneUserAreInvisibleToAnother) {
  const auto id = alice.create()["id"].get<std::string>();
  EXPECT_EQ(bob.tickets(), json::array());
  // Three requests of Bob for Alice's ticket and one of Alice for an id that does not exist. All
  // must get the same answer, so Bob cannot tell a foreign ticket from none. They are all sent
  // before the loop looks at the first answer.
  for (const auto& a : {bob.get("/v2/support/tickets/" + id),
                        bob.post("/v2/support/tickets/" + id + "/messages",
                                 {{"body", "hi"}, {"attachmentIds", json::array()}}),
                        bob.post("/v2/support/tickets/" + id + "/close", json::object()),
                        alice.get("/v2/support/tickets/no-such-ticket")}) {
    EXPECT_EQ(a.status, 404) << a.body.dump();
    EXPECT_EQ(a.body["error"]["code"], "NOT_FOUND");
  }
  EXPECT_EQ(alice.ticket(id)["status"], "open") << "the refused requests changed nothing";
  // Bob's message was not added, just as his attempt to close the ticket left it open.
  EXPECT_EQ(alice.ticket(id)["messageCount"], 1);
}

// Follows attachments from upload to download, with the refusals on the way: foreign, not
// uploaded, repeated and already used ones.
TEST_F(Support, AttachmentsAreBoundToTheirUploaderTheirBytesAndOneMessage) {
  // The first byte, 0x89, is not valid UTF-8 on its own, so the download must return raw bytes
  // without treating them as text.
  const std::string shot = "\x89PNG fake screenshot bytes", log = "line 1\nline 2\n";
  const auto a1 = alice.upload("screen shot.png", shot, "image/png");
  const auto a2 = alice.upload("app.log", log);
  const auto bobs = bob.upload("bob.txt", "bob's file");

  // A PUT of other bytes, or of another type, than announced is refused and does not count.
  std::string url;
  // Announced but never successfully uploaded, so the id is known while its bytes are missing.
  const auto pending = alice.announce("big.bin", 100, "application/octet-stream", &url);
  // (The folder store answers 412; an S3 store refuses the changed signed request with 403.)
  const int refused = testkit::objects_in_folder(cloud.app()) ? 412 : 403;
  // One byte short of the announced 100, with the right type.
  EXPECT_EQ(testkit::put_object(url, std::string(99, 'x'), "application/octet-stream")->status, refused);
  // The right length, but another type than announced.
  EXPECT_EQ(testkit::put_object(url, std::string(100, 'x'), "text/plain")->status, refused);

  const auto with = [](std::vector<std::string> ids) { return json{{"attachmentIds", ids}}; };
  // Returns the whole response, so that refusals can be read too. The default body has no
  // attachmentIds, so `extra` has to bring them.
  const auto create = [&](const json& extra) {
    json body = {{"subject", "S"}, {"category", "bug"}, {"body", "B"}, {"projectId", nullptr}};
    body.update(extra);
    return alice.post("/v2/support/tickets", body);
  };
  // The index points at the offending id: a1 at 0 is Alice's own, Bob's file is at 1.
  EXPECT_EQ(refusal(create(with({a1, bobs}))), "attachmentIds[1] is not an attachment you uploaded");
  EXPECT_EQ(refusal(create(with({pending}))), "attachmentIds[0] has not been uploaded yet");
  // The first mention takes the attachment and the second finds it taken, so a repeat within one
  // request is refused like a later reuse.
  EXPECT_EQ(refusal(create(with({a1, a1}))), "attachmentIds[1] is already attached to a message");
  // The refusals must not use up a1 either: it was named in two of them and is attached
  // successfully just below.
  EXPECT_EQ(alice.tickets(), json::array()) << "a refused ticket leaves nothing behind";

  // Given in the reverse of the upload order, to show that the message keeps the order of the
  // request.
  const auto ticket = create(with({a2, a1}));
  ASSERT_EQ(ticket.status, 201) << ticket.body.dump();
  const auto attachments = ticket.body["data"]["ticket"]["messages"][0]["attachments"];
  ASSERT_EQ(attachments.size(), 2u);
  EXPECT_EQ(attachments[0]["id"], a2);
  EXPECT_EQ(attachments[0]["filename"], "app.log");
  // The size is in bytes, line breaks included: 14 for this log.
  EXPECT_EQ(attachments[0]["sizeBytes"], log.size());
  EXPECT_EQ(attachments[0]["contentType"], "text/plain");
  EXPECT_EQ(attachments[1]["filename"], "screen shot.png");
  // Each address has to return exactly the bytes that were uploaded for that attachment.
  for (const auto& [a, bytes] : {std::pair{attachments[0], log}, std::pair{attachments[1], shot}}) {
    ASSERT_TRUE(testkit::is_url(a["downloadUrl"]));
    const auto got = testkit::get_object(a["downloadUrl"]);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, bytes);
  }
  const auto address = attachments[0]["downloadUrl"].get<std::string>();
  if (testkit::objects_in_folder(cloud.app())) {  // an S3 store signs addresses of its own
    EXPECT_TRUE(address.starts_with(cloud.app().config().support_storage_base_url + "/")) << address;
  }
  // One extra character at the end is enough for the address to be refused.
  EXPECT_EQ(testkit::get_object(address + "x")->status, 403) << "the address is signed";

  // Used once, never again: not by another ticket, not by a reply.
  const auto id = ticket.body["data"]["ticket"]["id"].get<std::string>();
  EXPECT_EQ(refusal(create(with({a1}))), "attachmentIds[0] is already attached to a message");
  // Not even the ticket that already holds a2 can take it again in a reply.
  EXPECT_EQ(refusal(alice.post("/v2/support/tickets/" + id + "/messages",
                               {{"body", "again"}, {"attachmentIds", {a2}}})),
            "attachmentIds[0] is already attached to a message");
  // Bob gets the ownership message although a1 is also in use: ownership is judged first, so he
  // does not learn that the id exists.
  EXPECT_EQ(
      refusal(bob.post("/v2/support/tickets",
                       {{"subject", "S"}, {"category", "bug"}, {"body", "B"}, {"attachmentIds", {a1}}})),
      "attachmentIds[0] is not an attachment you uploaded");

  // A reply carries its own attachments.
  const auto a3 = alice.upload("more.txt", "more");
  const auto replied =
      alice.post("/v2/support/tickets/" + id + "/messages", {{"body", "here"}, {"attachmentIds", {a3}}});
  ASSERT_EQ(replied.status, 201) << replied.body.dump();
  EXPECT_EQ(replied.body["data"]["message"]["attachments"][0]["id"], a3);
  EXPECT_EQ(replied.body["data"]["message"]["body"], "here");
  // The answer to a reply holds the new message and also the whole ticket, now with two messages.
  EXPECT_EQ(replied.body["data"]["ticket"]["messages"].size(), 2u);
}

// A file whose type a browser would show as a page must come with headers that make it a download.
TEST_F(Support, AttachmentsAreServedAsDownloadsNeverAsPages) {
  const auto id = alice.upload("page.html", "<script>alert(1)</script>", "text/html");
  const auto ticket = alice.create({{"attachmentIds", {id}}});
  const auto got = testkit::get_object(ticket["messages"][0]["attachments"][0]["downloadUrl"]);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  // This header tells the browser to save the file instead of showing it, so the script in it does
  // not run as a page of the storage address.
  EXPECT_EQ(got->get_header_value("Content-Disposition"), "attachment");
  if (testkit::objects_in_folder(cloud.app())) {  // an S3 store sends what it sends
    // Tells the browser to keep to the declared type and not guess another from the bytes.
    EXPECT_EQ(got->get_header_value("X-Content-Type-Options"), "nosniff");
  }
}

TEST_F(Support, AnAttachmentsBytesNeverChangeOnceSent) {
  std::string url;
  // All three texts put to this address are 8 bytes long and of the announced type, so a refusal
  // can come neither from the length nor from the type.
  const auto id = alice.announce("report.txt", 8, "text/plain", &url);
  EXPECT_EQ(testkit::put_object(url, "original", "text/plain")->status, 200);
  // Before the message: the folder store takes the bytes once (other bytes of the same length are
  // refused); an S3 store takes another upload to the still-valid address, and the message sends
  // what is there when it is posted.
  const bool folder = testkit::objects_in_folder(cloud.app());
  EXPECT_EQ(testkit::put_object(url, "replaced", "text/plain")->status, folder ? 412 : 200);
  // The two stores differ on which upload wins before the message is posted; from then on both
  // must keep showing this text.
  const std::string sent = folder ? "original" : "replaced";
  // Creating the ticket is the moment from which the bytes are fixed.
  const auto ticket = alice.create({{"attachmentIds", {id}}});
  // After it, the bytes sent stay as they were, whatever reaches the address.
  const auto later = testkit::put_object(url, "altered!", "text/plain");
  // For an S3 store it is enough that an answer came, whatever its status; what counts is the
  // content read at the end.
  ASSERT_TRUE(later);
  if (folder) {
    EXPECT_EQ(later->status, 412);
    EXPECT_NE(later->body.find("PreconditionFailed"), std::string::npos) << later->body;
  }
  // The ticket is read again after the late upload, so this checks what a user opening it now
  // would get.
  const auto shown = alice.ticket(ticket["id"])["messages"][0]["attachments"][0];
  EXPECT_EQ(testkit::get_object(shown["downloadUrl"])->body, sent);
}

// An attachment is removed only if it is both old and unused. Of the three here, `left` is both,
// `kept` is old but used, and `fresh` is unused but recent.
TEST_F(Support, AttachmentsNoMessageTookAreRemovedAfterADay) {
  const auto left = alice.upload("left.txt", "left over");
  const auto kept = alice.upload("kept.txt", "sent");
  const auto ticket = alice.create({{"attachmentIds", {kept}}});
  const auto fresh = alice.upload("fresh.txt", "an hour old");
  // Two days pass for the first two; an hour for the third.
  auto age = [&](const std::string& id, std::chrono::hours h) {
    cloud.app().db().with([&](store::Connection& c) {
      c.prepare("UPDATE support_attachments SET created_at = ? WHERE id = ?")
          .bind_all(common::iso_utc(std::chrono::system_clock::now() - h), id)
          .run();
    });
  };
  // 48 hours is past the one-day limit and one hour is well within it.
  age(left, std::chrono::hours(48));
  age(kept, std::chrono::hours(48));
  age(fresh, std::chrono::hours(1));
  // The results are checked right after this call without waiting, so the removal has to be
  // finished when it returns. The routes also start one when the server starts.
  alice.announce("next.txt", 4, "text/plain");  // the next upload clears what was left over

  // The removed id gets the same refusal as an unknown one, so its record is gone as well as its
  // bytes.
  EXPECT_EQ(refusal(alice.post("/v2/support/tickets/" + ticket["id"].get<std::string>() + "/messages",
                               {{"body", "late"}, {"attachmentIds", {left}}})),
            "attachmentIds[0] is not an attachment you uploaded");
  // The stored object is named after the attachment's id, which lets the test look it up directly
  // in the store.
  EXPECT_FALSE(cloud.app().objects().stat(blob::support_location, "attachments/" + left))
      << "its bytes are gone";
  // Old enough to be removed, but held by a message.
  EXPECT_TRUE(cloud.app().objects().stat(blob::support_location, "attachments/" + kept));
  // Without a message, but too recent to be removed.
  EXPECT_TRUE(cloud.app().objects().stat(blob::support_location, "attachments/" + fresh));
  const auto shown = alice.ticket(ticket["id"])["messages"][0]["attachments"][0];
  EXPECT_EQ(testkit::get_object(shown["downloadUrl"])->body, "sent");
  // The recent attachment is not just still stored but can still be used in a message.
  const auto late = alice.post("/v2/support/tickets/" + ticket["id"].get<std::string>() + "/messages",
                               {{"body", "with the fresh one"}, {"attachmentIds", {fresh}}});
  EXPECT_EQ(late.status, 201) << late.body.dump();
}
