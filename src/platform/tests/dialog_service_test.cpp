// Save dialogs through the bridge: where they start, and what the user's choice then allows (the
// file may be written, and "Reveal" opens its folder wherever it is).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/bridge.hpp"
#include "platform/executor.hpp"
#include "platform/services/services.hpp"
#include "platform/tests/minisign_tool.hpp"

using namespace tessaray::platform;
using namespace tessaray::testing;
namespace fs = std::filesystem;

namespace {

// Runs work before post returns, so the fixture's call has its answer once invoke is back.
struct Inline final : Executor {
  void post(std::function<void()> task) override { task(); }
};

// Remembers the last save dialog and answers with a path set by the test.
class RecordingDialogs final : public DialogBackend {
 public:
  void open(const OpenDialog&, std::function<void(Picked)> done) override {
    done(std::vector<std::string>{});
  }
  // Stores the request before answering, so a test can inspect it afterwards. With answer unset
  // the list is empty, which stands for a cancelled dialog.
  void save(const SaveDialog& d, std::function<void(Picked)> done) override {
    last = d;
    done(answer ? std::vector<std::string>{*answer} : std::vector<std::string>{});
  }
  void message(const MessageDialog&, std::function<void()> done) override { done(); }
  std::optional<SaveDialog> last;
  std::optional<std::string> answer;
};

// Connects three services through one pair of scopes: the dialog service receives the same write
// scope as the file service and the same open scope as the opener. That sharing is how a choice in
// a dialog can change what the other two allow.
class SaveDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(downloads);
    fs::create_directories(elsewhere);
    register_dialog_service(bridge, dialogs, scopes.write, scopes.open, downloads);
    register_fs_service(bridge, scopes.write);
    register_opener_service(bridge, scopes.open);
  }
  // Builds the Call directly, without the JSON decoding step, under the label "main". If no reply
  // comes, the result stays the error "no answer".
  Result call(const std::string& cmd, Json args) {
    Result out = std::unexpected(std::string("no answer"));
    bridge.invoke(Call{cmd, std::move(args), "main"}, [&](Result r) { out = std::move(r); });
    return out;
  }

  // Declared first because the paths below are derived from it; it is therefore also destroyed
  // last, and the folder is removed after the services' objects are gone.
  TempDir dir;
  fs::path downloads = dir / "Downloads", elsewhere = dir / "work" / "exports";
  Inline inline_executor;
  Bridge bridge{inline_executor, inline_executor};
  RecordingDialogs dialogs;
  ServiceScopes scopes{{}, {dir / "home-only"}};  // the user folders do not hold the saved file
};

TEST_F(SaveDialogs, StartInTheDownloadsFolderUnlessThePageNamesOne) {
  // A relative defaultPath is taken from the downloads folder: exports/site.kmz gives folder
  // Downloads/exports and name site.kmz, even though SetUp does not create that subfolder. An
  // absolute path keeps its own folder, and without a path no name is suggested.
  struct Case {
    Json args;
    std::optional<std::string> folder, name;
  } cases[] = {
      {{{"defaultPath", "Site-A-Layout.pdf"}}, downloads.string(), "Site-A-Layout.pdf"},
      {{{"defaultPath", "exports/site.kmz"}}, (downloads / "exports").string(), "site.kmz"},
      {Json::object(), downloads.string(), std::nullopt},
      {{{"defaultPath", (elsewhere / "b.csv").string()}}, elsewhere.string(), "b.csv"},
  };
  for (const Case& c : cases) {
    // No answer means the user cancels, which must reach the page as a successful null, not as an
    // error.
    dialogs.answer.reset();
    auto r = call("dialog.save", c.args);
    ASSERT_TRUE(r) << c.args.dump() << ": " << r.error();
    EXPECT_TRUE(r->is_null());
    ASSERT_TRUE(dialogs.last) << c.args.dump();
    EXPECT_EQ(dialogs.last->folder, c.folder) << c.args.dump();
    EXPECT_EQ(dialogs.last->name, c.name) << c.args.dump();
  }
}

TEST_F(SaveDialogs, AFileSavedThroughADialogCanBeWrittenAndRevealedWhereverItIs) {
  // A stand-in for xdg-open that writes down what it was asked to open.
  const fs::path bin = dir / "bin", asked = dir / "asked";
  fs::create_directories(bin);
  // The script writes to a .part file and then renames it, so once asked exists its content is
  // complete and the wait below cannot read half a path.
  write_text(bin / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + asked.string() + ".part'\nmv '" +
                                   asked.string() + ".part' '" + asked.string() + "'\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  // Put in front of the old value, so a search of PATH finds the script before a real xdg-open.
  setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);

  const fs::path file = elsewhere / "Site-A.pdf";
  // Not picked yet: outside the allowed folders.
  auto refused = call("opener.reveal", {{"path", file.string()}});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("reveal: path is outside the allowed folders")) << refused.error();

  // The backend returns this path whatever the page suggested, as when a user moves to another
  // folder. The same reveal that was refused above must now succeed.
  dialogs.answer = file.string();
  auto picked = call("dialog.save", {{"defaultPath", "Site-A.pdf"}});
  ASSERT_TRUE(picked) << picked.error();
  EXPECT_EQ(*picked, file.string());
  auto written = call("fs.write_file", {{"path", file.string()}, {"dataBase64", to_base64("%PDF-1.7")}});
  ASSERT_TRUE(written) << written.error();
  auto revealed = call("opener.reveal", {{"path", file.string()}});
  ASSERT_TRUE(revealed) << revealed.error();

  // The opener call may return before the script has finished, so the test polls for its output
  // for up to 10 s.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(asked) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Restored before the assertion, because a failing ASSERT leaves the test at once and later
  // tests would inherit the changed PATH.
  setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(fs::exists(asked)) << "xdg-open was not started within 10 s";
  // Reveal passes on the folder that holds the file, not the file itself.
  EXPECT_EQ(read_text(asked), elsewhere.string());

  // Another file in the same folder was not chosen: still refused.
  write_text(elsewhere / "other.pdf", "x");
  // The file exists, so the refusal is not about a missing file: choosing Site-A.pdf allows that
  // one path, not its whole folder.
  EXPECT_FALSE(call("opener.open_path", {{"path", (elsewhere / "other.pdf").string()}}));
}

}  // namespace
