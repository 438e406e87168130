/*
 * Drives the bridge from a JSON call to its reply, and checks the event names and base64 text used
 * alongside it. The executors here run work immediately, so a command's answer is available as
 * soon as invoke returns and no test has to wait. Failures in decoding, in the checks before a
 * command and in the command itself all come back as error texts, which the tests compare.
 */
#include "platform/bridge.hpp"

#include <gtest/gtest.h>

#include "platform/args.hpp"
#include "platform/events.hpp"
#include "platform/services/services.hpp"

using namespace tessaray::platform;

namespace {

// Runs posted work at once, on the calling thread.
struct Inline final : Executor {
  void post(std::function<void()> task) override { task(); }
};

// Returns a decoding error in the same form as a command's error, so callers compare both alike.
// The reply writes to a local by reference, which is valid only because Inline answers before
// invoke returns; the initial "no reply" shows up if nothing answers.
Result call(Bridge& bridge, const std::string& json) {
  auto parsed = Bridge::parse(json);
  if (!parsed) return fail(parsed.error());
  Result out = fail("no reply");
  bridge.invoke(std::move(*parsed), [&](Result r) { out = std::move(r); });
  return out;
}

}  // namespace

TEST(Bridge, ChecksLabelNameAndArgumentsBeforeTheCommandRuns) {
  Inline ui, workers;
  Bridge bridge(ui, workers);
  int runs = 0;
  bridge.add("greet", RunOn::ui, [&](const Json& json) -> Result {
    ++runs;
    Args args("greet", json);
    auto name = args.text("userName");
    if (!name) return fail(name.error());
    return Json{{"greeting_text", "hi " + *name}};
  });
  // The exception must become an error reply that starts with the command's name, not escape from
  // invoke.
  bridge.add("throws", RunOn::worker, [](const Json&) -> Result { throw std::runtime_error("boom"); });

  auto ok = call(bridge, R"({"cmd":"greet","args":{"userName":"Ada"},"label":"main"})");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ((*ok)["greeting_text"], "hi Ada");

  EXPECT_EQ(call(bridge, R"({"cmd":"greet","args":{"userName":"Ada"},"label":"other"})").error(),
            "invoke greet: window label not allowed: other");
  EXPECT_EQ(call(bridge, R"({"cmd":"nope","label":"main"})").error(), "invoke: unknown command: nope");
  // Has to stay ahead of the bad-argument calls below: greet counts a run before it reads its
  // arguments, so those calls raise the counter. Here it proves that the wrong label and the
  // unknown command did not reach the handler.
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(call(bridge, R"({"cmd":"greet","args":{"userName":7},"label":"main"})").error(),
            "invalid argument userName of greet: expected a text");
  // A call without args still decodes; the handler is what reports the missing name.
  EXPECT_EQ(call(bridge, R"({"cmd":"greet","label":"main"})").error(),
            "invalid argument userName of greet: missing");
  EXPECT_EQ(call(bridge, R"({"cmd":"throws","label":"main"})").error(), "throws: boom");
  for (const char* bad : {"", "[]", "{\"cmd\":1,\"label\":\"main\"}", "{\"cmd\":\"greet\"}",
                          "{\"cmd\":\"greet\",\"label\":\"main\",\"args\":[1]}", "{\"cmd\":\"greet\""})
    EXPECT_TRUE(call(bridge, bad).error().starts_with("decode call: ")) << bad;
}

TEST(Bridge, AnAsyncHandlerThatFailsAfterAnsweringAnswersOnce) {
  Inline ui, workers;
  Bridge bridge(ui, workers);
  bridge.add_async("twice", [](const Json&, Reply reply) {
    reply(Json(1));
    throw std::runtime_error("late failure");
  });
  int answers = 0;
  bridge.invoke(*Bridge::parse(R"({"cmd":"twice","label":"main"})"), [&](Result r) {
    ++answers;
    EXPECT_EQ(r, Json(1));
  });
  // Turning the late exception into an error reply as well would make this 2.
  EXPECT_EQ(answers, 1);
}

TEST(Bridge, RepliesEncodeAsThePageExpects) {
  // Both sides are parsed, so key order and spacing do not matter.
  EXPECT_EQ(Json::parse(Bridge::encode(Json{{"a", 1}})), Json::parse(R"({"ok":true,"value":{"a":1}})"));
  EXPECT_EQ(Json::parse(Bridge::encode(fail("step: cause"))),
            Json::parse(R"({"ok":false,"error":"step: cause"})"));
  // Invalid UTF-8 from a file name or a server must not make encoding throw.
  EXPECT_NO_THROW(Bridge::encode(fail(std::string("bad \xff byte"))));
}

TEST(Events, NamesThatCouldEscapeIntoScriptAreRefused) {
  Events events;
  std::vector<std::string> delivered;
  events.set_sink([&](const std::string& name, const Json&) { delivered.push_back(name); });
  EXPECT_TRUE(events.emit("menu:file/open_kmz", nullptr));
  EXPECT_FALSE(events.emit("", nullptr));
  EXPECT_FALSE(events.emit("x\");alert(1);(\"", nullptr));
  EXPECT_FALSE(events.emit("a b", nullptr));
  // Also shows that a refused name did not reach the sink, beyond emit reporting failure.
  EXPECT_EQ(delivered, std::vector<std::string>{"menu:file/open_kmz"});
}

TEST(Base64, RoundTripsBinaryAndRefusesGarbage) {
  std::string bytes;
  // Covers each byte value, including zero and those above 127. As 256 = 85 * 3 + 1, the last
  // base64 group is incomplete and gets tested too.
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  auto back = from_base64(to_base64(bytes));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, bytes);
  EXPECT_EQ(to_base64(""), "");
  EXPECT_EQ(*from_base64(""), "");
  EXPECT_FALSE(from_base64("@@@@"));
  // Four valid characters followed by a newline: whitespace is refused, not skipped.
  EXPECT_FALSE(from_base64("QUJD\n"));
}
