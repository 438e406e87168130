// What every page host does around its own work (page_host.hpp): the steps in order, the dialogs it
// gets, events while it runs and never after, a failed open or start, and SIGTERM ending the loop.
#include "platform/page_host.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/app.hpp"

using namespace tessaray::platform;

namespace {

// Answers every dialog "cancelled"; stands for a host's native dialogs.
struct NativeDialogs final : DialogBackend {
  void open(const OpenDialog&, std::function<void(Picked)> done) override {
    done(std::vector<std::string>{});
  }
  void save(const SaveDialog&, std::function<void(Picked)> done) override {
    done(std::vector<std::string>{});
  }
  void message(const MessageDialog&, std::function<void()> done) override { done(); }
};

// A host that records its steps; its loop is a GLib main loop, in which it emits one event and
// then sends the process SIGTERM.
class RecordingHost final : public PageHost {
 public:
  explicit RecordingHost(App& app, std::string fail_open = {})
      : PageHost(app), fail_open_(std::move(fail_open)) {}
  ~RecordingHost() override {
    if (loop_) g_main_loop_unref(loop_);
  }
  std::vector<std::string> steps;
  std::vector<std::string> delivered;

 private:
  std::expected<void, std::string> open() override {
    steps.push_back("open");
    if (!fail_open_.empty()) return std::unexpected(fail_open_);
    loop_ = g_main_loop_new(nullptr, FALSE);
    return {};
  }
  std::unique_ptr<DialogBackend> native_dialogs() override { return std::make_unique<NativeDialogs>(); }
  void deliver(const std::string& name, const Json&) override { delivered.push_back(name); }
  void show() override { steps.push_back("show"); }
  void loop() override {
    steps.push_back("loop");
    g_idle_add(
        [](gpointer self) -> gboolean {
          auto* host = static_cast<RecordingHost*>(self);
          EXPECT_TRUE(host->app().emit("test:during", nullptr));
          kill(getpid(), SIGTERM);  // handled by the host's signal watch, not the default action
          return G_SOURCE_REMOVE;
        },
        this);
    // A loop that does not end within 10 s fails the test instead of hanging it.
    const guint limit = g_timeout_add_seconds(
        10,
        [](gpointer loop) -> gboolean {
          ADD_FAILURE() << "the loop did not end on SIGTERM";
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    g_main_loop_run(loop_);
    g_source_remove(limit);
  }
  void quit() override {
    steps.push_back("quit");
    g_main_loop_quit(loop_);
  }
  void close() override { steps.push_back("close"); }

  std::string fail_open_;
  GMainLoop* loop_ = nullptr;
};

std::unique_ptr<App> built_app(AppConfig config = {}) {
  config.product_name = config.window.title = "Tessaray";
  auto app = std::make_unique<App>(std::move(config), random_key());
  EXPECT_TRUE(app->build_context());
  return app;
}

}  // namespace

TEST(PageHost, RunsItsStepsInOrderAndStopsOnSigterm) {
  auto app = built_app();
  std::vector<std::string> hooked;
  app->on_start([&](App&) -> std::expected<void, std::string> {
    hooked.push_back("start hook");
    return {};
  });
  RecordingHost host(*app);
  EXPECT_EQ(host.run(), 0);
  EXPECT_EQ(hooked.size(), 1u);
  EXPECT_EQ(host.steps, (std::vector<std::string>{"open", "show", "loop", "quit", "close"}));
  EXPECT_EQ(host.delivered, std::vector<std::string>{"test:during"});
  // The host is gone from the events once it stopped: nothing more reaches it.
  (void)app->emit("test:after", nullptr);
  EXPECT_EQ(host.delivered, std::vector<std::string>{"test:during"});
  EXPECT_NE(dynamic_cast<NativeDialogs*>(app->dialogs()), nullptr);
}

TEST(PageHost, AFailedOpenOrStartIsReturnedAndClosesTheHost) {
  {
    auto app = built_app();
    bool hooked = false;
    app->on_start([&](App&) -> std::expected<void, std::string> {
      hooked = true;
      return {};
    });
    RecordingHost host(*app, "window: cannot open the display");
    EXPECT_EQ(host.run(), std::unexpected(std::string("window: cannot open the display")));
    EXPECT_FALSE(hooked);
    EXPECT_EQ(host.steps, (std::vector<std::string>{"open", "close"}));
  }
  {
    auto app = built_app();
    app->on_start([](App&) -> std::expected<void, std::string> { return std::unexpected("no logger"); });
    RecordingHost host(*app);
    EXPECT_EQ(host.run(), std::unexpected(std::string("no logger")));
    EXPECT_EQ(host.steps, (std::vector<std::string>{"open", "close"}));
    (void)app->emit("test:after", nullptr);
    EXPECT_TRUE(host.delivered.empty());
  }
}

TEST(PageHost, DialogsAreNativeUnlessThereAreNoneOrADriverHasAScript) {
  struct Case {
    bool native, automation;
    std::string script;
    bool expect_native;
  };
  const Case cases[] = {
      {true, false, "", true},                   // the window
      {true, false, "/tmp/answers.json", true},  // a script alone does not replace native dialogs
      {true, true, "", true},                    // a driven window without a script
      {true, true, "/tmp/answers.json", false},  // a driven window with one
      {false, false, "", false},                 // the browser host: the script, or none
      {false, false, "/tmp/answers.json", false},
  };
  for (const auto& c : cases) {
    AppConfig config;
    config.automation = c.automation;
    config.host.dialog_script = c.script;
    auto dialogs = host_dialogs(config, c.native ? std::make_unique<NativeDialogs>() : nullptr);
    ASSERT_NE(dialogs, nullptr);
    EXPECT_EQ(dynamic_cast<NativeDialogs*>(dialogs.get()) != nullptr, c.expect_native)
        << c.native << c.automation << " " << c.script;
    EXPECT_EQ(dynamic_cast<ScriptedDialogs*>(dialogs.get()) != nullptr, !c.expect_native);
  }
  // Without a script the browser host's dialogs fail with a message that says why.
  AppConfig config;
  std::string error;
  host_dialogs(config, nullptr)->open({}, [&](Picked p) { error = p ? "" : p.error(); });
  EXPECT_EQ(error, "open dialog: no dialog in the browser host without a dialog script");
}
