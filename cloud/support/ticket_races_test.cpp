// Writers of one ticket side by side: replies racing a close, and replies racing each other.
#include <set>
#include <thread>

#include "cloud/support/test_client.hpp"

using namespace tessaray::cloud;
using namespace tessaray::cloud::support::testing;
using testkit::TestCloud;

namespace {

class TicketRaces : public ::testing::Test {
 protected:
  // Declared before the user, who keeps a reference to it and needs it during construction.
  TestCloud cloud;
  SupportUser alice{cloud, "alice@example.com"};
};

Answer reply(SupportUser& who, const std::string& ticket, const std::string& body) {
  return who.post("/v2/support/tickets/" + ticket + "/messages",
                  {{"body", body}, {"attachmentIds", json::array()}});
}

}  // namespace

TEST_F(TicketRaces, AReplyWhileTheTicketIsClosedIsEitherKeptBeforeTheCloseOrRefused) {
  // Which request wins is up to the scheduler, so the race is repeated, each time on a new ticket
  // that is still open.
  for (int round = 0; round < 8; ++round) {
    const std::string id = alice.create()["id"];
    Answer replied, closed;
    std::thread a([&] { replied = reply(alice, id, "One more thing"); });
    std::thread b([&] { closed = alice.post("/v2/support/tickets/" + id + "/close", json::object()); });
    // Each thread writes its own Answer, and both are read only after the joins, so the test
    // itself has no data race.
    a.join();
    b.join();
    ASSERT_EQ(closed.status, 200) << closed.body.dump();
    ASSERT_TRUE(replied.status == 201 || replied.status == 409) << replied.body.dump();
    // The close always stands, and the reply is in the ticket exactly when it was accepted.
    const auto ticket = alice.ticket(id);
    EXPECT_EQ(ticket["status"], "resolved") << "round " << round;
    // The opening message counts as one: an accepted reply makes 2, a refused one leaves 1.
    EXPECT_EQ(ticket["messages"].size(), replied.status == 201 ? 2u : 1u) << "round " << round;
  }
}

TEST_F(TicketRaces, RepliesAtOnceAreAllKeptInOneOrder) {
  const std::string id = alice.create()["id"];
  std::vector<Answer> answers(6);
  std::vector<std::thread> senders;
  // The vector already has its full size, so each thread fills its own element without moving the
  // others. The index is captured by value because the loop goes on changing it.
  for (std::size_t i = 0; i < answers.size(); ++i)
    senders.emplace_back([&, i] { answers[i] = reply(alice, id, "reply " + std::to_string(i)); });
  for (auto& t : senders) t.join();
  for (const auto& a : answers) EXPECT_EQ(a.status, 201) << a.body.dump();
  const auto messages = alice.ticket(id)["messages"];
  // Six replies and the opening message make 7.
  ASSERT_EQ(messages.size(), answers.size() + 1);
  std::set<std::string> bodies;
  for (const auto& m : messages) bodies.insert(m["body"].get<std::string>());
  // The seven texts differ from each other, so a set of the same size shows that none was stored
  // twice in place of another.
  EXPECT_EQ(bodies.size(), messages.size());
}
