/*
 * Owns the executors, the command bridge and the service scopes, and starts the page host.
 * register_services fills the bridge, build_context makes the context that the host reads, and run
 * refuses to start without that context. The dialog service may be registered before a backend is
 * installed, so it goes through HostDialogs, which looks up the current backend at each call.
 */
#include "platform/app.hpp"

#include <glib.h>
#include <pthread.h>
#include <sodium.h>

#include <cstdlib>

#include "platform/inherited_children.hpp"
#include "platform/page_host.hpp"
#include "platform/updater/updater.hpp"

namespace tessaray::platform {

namespace {

// Hands dialogs to whichever backend the running host installed.
class HostDialogs final : public DialogBackend {
 public:
  explicit HostDialogs(App& app) : app_(app) {}
  void open(const OpenDialog& d, std::function<void(Picked)> done) override {
    if (auto* b = app_.dialogs()) return b->open(d, std::move(done));
    done(std::unexpected(std::string("open dialog: no page host is running")));
  }
  void save(const SaveDialog& d, std::function<void(Picked)> done) override {
    if (auto* b = app_.dialogs()) return b->save(d, std::move(done));
    done(std::unexpected(std::string("save dialog: no page host is running")));
  }
  // Without a backend there is no error to pass on, so done is still called and the caller is not
  // left waiting.
  void message(const MessageDialog& d, std::function<void()> done) override {
    if (auto* b = app_.dialogs()) return b->message(d, std::move(done));
    done();
  }

 private:
  App& app_;
};

// A joinable thread with a chosen stack size (std::thread cannot set one).
class SizedThread {
 public:
  // The new thread receives this, so the object must stay at one address while it runs; that is
  // why copying is deleted. body_ is set before the thread starts. If any pthread call fails, body
  // never runs and started() stays false.
  SizedThread(std::size_t stack_bytes, std::function<void()> body) : body_(std::move(body)) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return;
    bool ok = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
              pthread_create(&thread_, &attr, &SizedThread::start, this) == 0;
    pthread_attr_destroy(&attr);
    started_ = ok;
  }
  ~SizedThread() { join(); }
  SizedThread(const SizedThread&) = delete;
  SizedThread& operator=(const SizedThread&) = delete;
  bool started() const { return started_; }
  // Clearing started_ makes a second join, such as the destructor's, do nothing. It also means
  // started() has to be asked before join.
  void join() {
    if (started_) pthread_join(thread_, nullptr);
    started_ = false;
  }

 private:
  static void* start(void* self) {
    static_cast<SizedThread*>(self)->body_();
    return nullptr;
  }
  std::function<void()> body_;
  pthread_t thread_{};
  bool started_ = false;
};

// The file this process was started from (resolved now, before an update may replace it).
std::filesystem::path running_executable() {
  std::error_code ec;
  // Once the file is replaced, Linux reports this link with " (deleted)" appended, so a later
  // reading would not name a usable path.
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path("/proc/self/exe") : path;
}

updater::UpdaterConfig updater_config(const AppConfig& config, const std::filesystem::path& executable) {
  updater::UpdaterConfig u;
  u.endpoint = config.updater.endpoint;
  u.public_key = config.updater.public_key;
  u.current_version = config.version;
  u.executable = executable;
  u.download_dir = std::filesystem::path(g_get_user_cache_dir()) / config.product_name / "updates";
  return u;
}

}  // namespace

std::string random_key() {
  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure.
  if (sodium_init() < 0) std::abort();
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  // Two digits for each byte plus the terminating zero: 32 * 2 + 1 = 65.
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

// Members are initialised in the order the class declares them: the bridge takes references to
// executors that already exist, and the scopes read config_ because the parameter has been moved
// from.
App::App(AppConfig config, std::string channel_key)
    : config_(std::move(config)),
      channel_key_(std::move(channel_key)),
      ui_(std::make_unique<MainContextExecutor>()),
      workers_(std::make_unique<WorkerPool>(8)),
      signin_waits_(std::make_unique<WorkerPool>(4)),
      bridge_(std::make_unique<Bridge>(*ui_, *workers_)),
      scopes_(std::make_unique<ServiceScopes>(config_.http_allow_list, user_folders())) {}

App::~App() = default;

void App::register_services(std::vector<std::string> argv) {
  register_execution_service(*bridge_);
  register_http_service(*bridge_, scopes_->http, *workers_);
  // Created before the dialog service is registered, because that call receives a reference to it.
  forwarding_dialogs_ = std::make_unique<HostDialogs>(*this);
  register_dialog_service(*bridge_, *forwarding_dialogs_, scopes_->write, scopes_->open);
  register_fs_service(*bridge_, scopes_->write);
  register_opener_service(*bridge_, scopes_->open, config_.browser);
  // Resolved once, so the updater and the process service work with the same path.
  auto executable = running_executable();
  register_updater_service(*bridge_, events_,
                           std::make_shared<updater::Updater>(updater_config(config_, executable)));
  register_process_service(*bridge_, std::move(argv), executable);
}

std::expected<void, std::string> App::build_context() {
  std::expected<void, std::string> result;
  // The thread writes result and context_ through references without a lock; this is sound because
  // they are read only after join. The stack is 8 * 1,048,576 = 8,388,608 bytes.
  SizedThread thread(8u << 20, [&] {
    auto context = std::make_unique<Context>();
    context->config = config_;
    context->assets = &embedded_assets();
    context->channel_key = channel_key_;
    // find_asset falls back to /index.html for unmatched paths, so without this entry such
    // requests would have no answer. On failure context_ is left as it was.
    if (!find_asset(*context->assets, "/index.html")) {
      result = std::unexpected(std::string("build context: the embedded front end has no index.html"));
      return;
    }
    context_ = std::move(context);
  });
  if (!thread.started()) return std::unexpected(std::string("unable to create thread with 8MiB stack"));
  thread.join();
  return result;
}

std::expected<int, std::string> App::run() {
  if (!context_) return std::unexpected(std::string("run: the context was not built"));
  reap_inherited_children();
  return make_page_host(*this)->run();
}

}  // namespace tessaray::platform
