// The staff side through `tessaray-cloud support list|reply` on the data directory of a running
// server, and the statuses and unread replies the user then sees through the API.
#include "cloud/support/staff_command.hpp"

#include <fstream>
#include <sstream>

#include "cloud/support/test_client.hpp"

using namespace tessaray::cloud;
using namespace tessaray::cloud::support::testing;
using testkit::TestCloud;

namespace {

struct CommandRun {
  int status;
  std::string out, err;
};

// The cloud is declared before the user because the user is built on it.
class StaffCommand : public ::testing::Test {
 protected:
  // Runs the command in this process against the server's own data, passing on the server's
  // database and object store when they are configured. The subcommand must be the first of
  // `args`.
  CommandRun support(std::vector<std::string> args) {
    // Options go in right after the subcommand, so the end of the line stays as the test wrote it;
    // a case that ends in a bare `--body` depends on that.
    args.insert(args.begin() + 1, {"--data", cloud.data_dir().string()});
    const auto& config = cloud.app().config();
    if (!config.database.empty()) args.insert(args.begin() + 1, {"--database", config.database});
    if (!config.objects.empty())
      args.insert(args.begin() + 1, {"--objects", config.objects, "--s3-endpoint", config.s3_endpoint,
                                     "--s3-credentials", config.s3_credentials_file.string()});
    std::ostringstream out, err;
    const int status = support::run_support_command(args, out, err);
    return {status, out.str(), err.str()};
  }
  std::filesystem::path file(const std::string& name, const std::string& bytes) {
    const auto path = cloud.data_dir() / name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the command reads them.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  TestCloud cloud;
  SupportUser alice{cloud, "alice@example.com"};
};

}  // namespace

TEST_F(StaffCommand, StaffRepliesChangeTheStatusAndMarkTheTicketUnreadUntilOpened) {
  // The tab in the subject has to come out as a space, or the listing would gain a column.
  const auto id = alice.create({{"subject", "Blank\tmap"}})["id"].get<std::string>();
  const auto list = support({"list"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out.substr(0, list.out.find('\t')), id);
  EXPECT_NE(list.out.find("\topen\t"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("alice@example.com\tbug\tBlank map\n"), std::string::npos) << list.out;

  // The user answers first: the ticket waits for the staff.
  ASSERT_EQ(alice
                .post("/v2/support/tickets/" + id + "/messages",
                      {{"body", "Any news?"}, {"attachmentIds", json::array()}})
                .status,
            201);
  // A user's message moves the ticket from open to awaiting_us.
  EXPECT_EQ(alice.tickets()[0]["status"], "awaiting_us");
  // The user's own messages do not count as unread.
  EXPECT_EQ(alice.unread(), 0);

  // Covers a body of two lines, a chosen name, a repeated --attach and a file extension in
  // capitals.
  const auto reply = support({"reply", "--ticket", id, "--body", "Try zooming out.\nThen reload.", "--name",
                              "Priya", "--attach", file("steps.txt", "1. zoom\n").string(), "--attach",
                              file("Screen.PNG", "png bytes").string()});
  ASSERT_EQ(reply.status, 0) << reply.err;
  EXPECT_EQ(reply.out, "replied to ticket " + id + " (awaiting_user)\n");

  auto summary = alice.tickets()[0];
  EXPECT_EQ(summary["status"], "awaiting_user");
  EXPECT_EQ(summary["hasUnreadAdminReply"], true);
  // The opening message, the user's question and the staff reply.
  EXPECT_EQ(summary["messageCount"], 3);
  EXPECT_EQ(alice.unread(), 1);

  // Opening the ticket reads the reply.
  const auto ticket = alice.ticket(id);
  // The very answer that opens the ticket already shows the reply as read.
  EXPECT_EQ(ticket["hasUnreadAdminReply"], false);
  EXPECT_EQ(alice.unread(), 0);
  EXPECT_EQ(alice.tickets()[0]["hasUnreadAdminReply"], false);
  const auto& staff = ticket["messages"][2];
  EXPECT_EQ(staff["author"], "admin");
  EXPECT_EQ(staff["authorName"], "Priya");
  EXPECT_EQ(staff["body"], "Try zooming out.\nThen reload.");
  ASSERT_EQ(staff["attachments"].size(), 2u);
  EXPECT_EQ(staff["attachments"][0]["filename"], "steps.txt");
  EXPECT_EQ(staff["attachments"][0]["contentType"], "text/plain");
  // The bytes are no real PNG, so the type follows from the file name, whatever the case of its
  // extension.
  EXPECT_EQ(staff["attachments"][1]["contentType"], "image/png");
  EXPECT_EQ(staff["attachments"][1]["sizeBytes"], 9);
  // The command stored the file, and the running server signs its address and serves it.
  EXPECT_EQ(testkit::get_object(staff["attachments"][0]["downloadUrl"])->body, "1. zoom\n");

  // A second staff reply before the user looks: one unread ticket, still.
  ASSERT_EQ(support({"reply", "--ticket", id, "--body", "Also clear the cache."}).status, 0);
  // Opening the ticket had brought the count to 0; this reply raises it again.
  EXPECT_EQ(alice.unread(), 1);
  // Without --name the reply carries the default name. This call also opens the ticket, which
  // clears the unread mark before the counts further down.
  EXPECT_EQ(alice.ticket(id)["messages"][3]["authorName"], "Tessaray Support");

  // The user answers, then closes: resolved by the user, and nothing more can be posted.
  ASSERT_EQ(alice
                .post("/v2/support/tickets/" + id + "/messages",
                      {{"body", "Works now"}, {"attachmentIds", json::array()}})
                .status,
            201);
  EXPECT_EQ(alice.ticket(id)["status"], "awaiting_us");
  const auto closed = alice.post("/v2/support/tickets/" + id + "/close", json::object());
  ASSERT_EQ(closed.status, 200) << closed.body.dump();
  const auto& t = closed.body["data"]["ticket"];
  EXPECT_EQ(t["status"], "resolved");
  EXPECT_EQ(t["closedBy"], "user");
  EXPECT_TRUE(testkit::is_utc(t["closedAt"]));
  EXPECT_EQ(
      alice.post("/v2/support/tickets/" + id + "/close", json::object()).body["data"]["ticket"]["closedAt"],
      t["closedAt"])
      << "closing again keeps the first closing";
  const auto late = alice.post("/v2/support/tickets/" + id + "/messages",
                               {{"body", "one more"}, {"attachmentIds", json::array()}});
  // A conflict, not a 404: the ticket is there, but its status allows no more messages.
  EXPECT_EQ(late.status, 409);
  EXPECT_EQ(late.body["error"]["code"], "CONFLICT");
  EXPECT_EQ(support({"list"}).out, "") << "resolved tickets are not listed";
  const auto refused = support({"reply", "--ticket", id, "--body", "late"});
  // The command line is correct, so the refusal is status 1, not 2.
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("is resolved"), std::string::npos) << refused.err;

  // The staff may resolve with their reply; the user still has it to read.
  const auto other = alice.create()["id"].get<std::string>();
  const auto resolved = support({"reply", "--ticket", other, "--body", "Fixed in 0.3.5.", "--resolve"});
  ASSERT_EQ(resolved.status, 0) << resolved.err;
  EXPECT_EQ(resolved.out, "replied to ticket " + other + " (resolved)\n");
  // Has to be read before the ticket is opened below, which clears it. The first ticket was
  // already read, so the 1 is this one's.
  EXPECT_EQ(alice.unread(), 1);
  const auto by_staff = alice.ticket(other);
  EXPECT_EQ(by_staff["status"], "resolved");
  // The same field says "user" when the user closes the ticket, as above.
  EXPECT_EQ(by_staff["closedBy"], "admin");
  EXPECT_EQ(by_staff["hasUnreadAdminReply"], false);
}

TEST_F(StaffCommand, RefusesWrongCommandLinesAndLeavesTheTicketAlone) {
  const auto id = alice.create()["id"].get<std::string>();
  // Status 2 marks a wrong command line, found before any data is opened. Status 1 marks a request
  // that was well formed but that the desk refused.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string error;
  } cases[] = {
      {{"reply", "--body", "x"}, 2, "--ticket is required"},
      {{"reply", "--ticket", id}, 2, "--body is required"},
      {{"reply", "--ticket", id, "--body", "x", "--colour", "red"}, 2, "unknown option --colour"},
      {{"reply", "--ticket", id, "--body"}, 2, "--body needs a value"},
      {{"list", "--resolve"}, 2, "unknown option --resolve"},
      {{"reply", "--ticket", id, "--body", ""}, 1, "the reply needs a body"},
      {{"reply", "--ticket", "no-such-ticket", "--body", "x"}, 1, "no ticket no-such-ticket"},
      {{"reply", "--ticket", id, "--body", "x", "--attach", "/nonexistent/file.txt"},
       1,
       "cannot read /nonexistent/file.txt"},
  };
  for (const auto& c : cases) {
    const auto r = support(c.args);
    EXPECT_EQ(r.status, c.status) << c.error;
    // Only a part of the output is compared, since usage text or a prefix may surround the
    // message.
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
  // Called without the helper, since an unknown subcommand is refused before any data directory is
  // needed.
  std::ostringstream out, err;
  EXPECT_EQ(support::run_support_command({"delete"}, out, err), 2);
  EXPECT_NE(err.str().find("usage: tessaray-cloud support list"), std::string::npos);
  // One message and an open status show that none of the refused replies was stored, not even the
  // one whose file could not be read.
  EXPECT_EQ(alice.ticket(id)["messageCount"], 1);
  EXPECT_EQ(alice.ticket(id)["status"], "open");
}
