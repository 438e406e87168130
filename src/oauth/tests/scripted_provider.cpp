/*
 * Runs the loopback doubles behind the sign-in and refresh tests. The provider answers on a server
 * thread and the browser sends its requests from a thread of its own, while the test thread
 * scripts and inspects both, so each guards its shared fields with a mutex. make_deps ties them to
 * the code under test through callbacks that hold references, so the store and the browser must
 * outlive the Deps. The port helpers share one bind-and-listen routine, and the way it sets socket
 * options decides which ports count as busy.
 */
#include "scripted_provider.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "url_encoding.hpp"

namespace tessaray::oauth::testing {
namespace {

// Binds a socket to 127.0.0.1:port (0 for any free port) and listens; -1 on failure. With
// `shareable`, the socket offers to share its port (SO_REUSEPORT) with any later socket that
// asks for the same.
int listen_on(std::uint16_t port, std::uint16_t* bound_port, bool shareable = false) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int yes = 1;
  // On Linux this lets a port be bound again while old connections on it are still in TIME_WAIT,
  // yet a port with a live listener stays refused. Without it, a port that was just released could
  // look busy.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // The kernel shares a port only among sockets that all set this before bind, so setting it on
  // one side alone still leaves the port busy for the other.
  if (shareable) setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  // With port 0 the kernel picks the number during bind, so it has to be read back from the
  // socket.
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  if (bound_port) *bound_port = ntohs(address.sin_port);
  return fd;
}

// A certificate for 127.0.0.1 signed by its own key: valid in form, trusted by nobody.
std::unique_ptr<httplib::Server> make_self_signed_server() {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  if (!key || !cert) throw std::runtime_error("self-signed certificate: out of memory");
  // The version field counts from zero: 2 means X.509 v3, the version that allows the extension
  // added below.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // The validity window runs from an hour ago to an hour ahead, so the dates never cause the
  // rejection.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                             -1, -1, 0);
  // Issuer and subject are the same name, which together with signing by its own key makes the
  // certificate self-signed.
  X509_set_issuer_name(cert.get(), name);
  // Clients that connect to an IP address look for it among the alternative names, so this entry
  // makes the certificate match the host.
  std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> san(
      X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, "IP:127.0.0.1"), X509_EXTENSION_free);
  X509_add_ext(cert.get(), san.get(), -1);
  // Signing comes last because the signature covers every field and extension set above.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
    throw std::runtime_error("self-signed certificate: signing failed");
  }
  return std::make_unique<httplib::SSLServer>(cert.get(), key.get());  // the server copies both
}

// Returns the decoded value of a query parameter, or nullopt without a "?" or a match. The last of
// several equal names wins: "?a=1&a=2" gives "2" for a.
std::optional<std::string> query_value(const std::string& url, const std::string& name) {
  const auto question = url.find('?');
  if (question == std::string::npos) return std::nullopt;
  std::optional<std::string> found;
  for (auto& [key, value] : form_decode(std::string_view(url).substr(question + 1))) {
    if (key == name) found = value;
  }
  return found;
}

}  // namespace

ScriptedProvider::ScriptedProvider(Transport transport)
    : server_(transport == Transport::kHttp ? std::make_unique<httplib::Server>()
                                            : make_self_signed_server()),
      scheme_(transport == Transport::kHttp ? "http" : "https") {
  // Runs on a server thread. One lock covers recording the request and copying the answer, so
  // answer_with cannot change the status and body halfway through.
  server_->Post("/oauth/token", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    requests_.push_back({request.get_header_value("Content-Type"), request.body});
    response.status = status_;
    response.body = body_;
    if (!body_.empty()) response.set_header("Content-Type", "application/json");
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  // Must throw before the thread starts: destroying a std::thread that is still joinable ends the
  // process.
  if (port_ <= 0) throw std::runtime_error("scripted provider: bind failed");
  // The constructor returns only once the server loop is running, so base_url() is usable at once
  // and stop() in the destructor finds a loop to end.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::yield();
}

ScriptedProvider::~ScriptedProvider() {
  server_->stop();
  // The handler uses the mutex and the vectors, so the thread has to be gone before the members
  // are destroyed.
  thread_.join();
}

std::string ScriptedProvider::base_url() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }

void ScriptedProvider::answer_with(int status, std::string body) {
  std::lock_guard lock(mutex_);
  status_ = status;
  body_ = std::move(body);
}

std::vector<ScriptedProvider::Request> ScriptedProvider::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// The returned function captures this browser. Each call starts thread_, so a second call needs
// finish() in between: assigning over a joinable thread ends the process.
std::function<std::expected<void, std::string>(const std::string&)> FakeBrowser::opener() {
  return [this](const std::string& url) -> std::expected<void, std::string> {
    {
      std::lock_guard lock(mutex_);
      opened_url_ = url;
    }
    const std::string redirect = query_value(url, "redirect_uri").value_or("");
    const std::string state = query_value(url, "state").value_or("");
    // Like a real browser, follow the redirect later, from another thread.
    thread_ = std::thread([this, redirect, state] {
      // Each target is a copy, so the placeholder stays in targets_. Hits are added in target
      // order, even when no answer came, so hits()[i] belongs to targets_[i].
      for (std::string target : targets_) {
        if (auto at = target.find("{state}"); at != std::string::npos) {
          target.replace(at, 7, state);
        }
        httplib::Client client(redirect);
        client.set_url_encode(false);  // send the target exactly as scripted
        Hit hit;
        if (auto result = client.Get(target)) {
          hit = {result->status, result->get_header_value("Content-Type"), result->body};
        }
        std::lock_guard lock(mutex_);
        hits_.push_back(std::move(hit));
      }
    });
    return {};
  };
}

void FakeBrowser::finish() {
  if (thread_.joinable()) thread_.join();
}

std::string FakeBrowser::opened_url() const {
  std::lock_guard lock(mutex_);
  return opened_url_;
}

std::string FakeBrowser::state() const { return query_value(opened_url(), "state").value_or(""); }

std::vector<FakeBrowser::Hit> FakeBrowser::hits() {
  // Join before locking: the sending thread takes the same mutex to add its hits, so waiting for
  // it with the lock held would deadlock.
  finish();
  std::lock_guard lock(mutex_);
  return hits_;
}

Deps make_deps(const ScriptedProvider& provider, FakeStore& store, FakeBrowser* browser) {
  Deps deps;
  deps.provider_base_url = provider.base_url();
  deps.client_id = "tessarayTest0001";
  if (browser) deps.open_browser = browser->opener();
  deps.read_refresh_token = [&store] { return store.stored_refresh; };
  deps.save_tokens = [&store](const std::string& access, const std::string& refresh,
                              const std::string& expires_at) -> std::expected<void, std::string> {
    // A scripted failure is returned before anything is recorded, so saved lists only the saves
    // that succeeded.
    if (store.save_error) return std::unexpected(*store.save_error);
    store.saved.push_back({access, refresh, expires_at});
    return {};
  };
  return deps;
}

// Nothing reserves the port after the close; HeldPort is the one that keeps it occupied.
std::uint16_t free_port() {
  std::uint16_t port = 0;
  int fd = listen_on(0, &port);
  if (fd < 0) throw std::runtime_error("free_port: bind failed");
  ::close(fd);
  return port;
}

HeldPort::HeldPort() {
  fd_ = listen_on(0, &port_, /*shareable=*/true);
  if (fd_ < 0) throw std::runtime_error("HeldPort: bind failed");
}

HeldPort::~HeldPort() { ::close(fd_); }

// Probes without offering to share, so a port held by HeldPort counts as busy here.
bool can_listen(std::uint16_t port) {
  int fd = listen_on(port, nullptr);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace tessaray::oauth::testing
