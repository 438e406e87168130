/*
 * Sorts each request target into one of three verdicts and turns a verdict into the HTTP answer.
 * The target's form is checked first, then its query is decoded and the code, state and error
 * parameters decide the verdict. No state is kept between calls; the caller passes the expected
 * state each time.
 */
#include "callback.hpp"

#include <optional>

#include "url_encoding.hpp"

namespace tessaray::oauth {
namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kPlainText = "text/plain; charset=UTF-8";

constexpr const char* kSuccessPage =
    "<!doctype html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<title>Tessaray — signed in</title>\n"
    "<style>\n"
    "body{font-family:system-ui,-apple-system,sans-serif;padding:48px;color:#1A1A19;"
    "background:#FAFAF9}\n"
    "h1{font-size:20px;font-weight:600;margin:0 0 8px}\n"
    "p{font-size:14px;color:#666;line-height:1.6}\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<h1>Sign-in complete</h1>\n"
    "<p>You can close this tab and return to Tessaray.</p>\n"
    "</body>\n"
    "</html>\n";

constexpr const char* kNotTheCallbackPage =
    "<!doctype html><body><p>Not the OAuth callback. Return to Tessaray to complete "
    "sign-in.</p></body>";

// The redirect's target is read as an address on the loopback host, so it must be in origin
// form: a "/" then the path and the optional query.
std::optional<std::string> invalid_target_reason(std::string_view target) {
  // Emptiness is tested first because front() on an empty view is undefined. "/?code=a" passes,
  // "callback?code=a" does not.
  if (target.empty() || target.front() != '/') {
    return "the request target \"" + std::string(target) + "\" is not an absolute path";
  }
  return std::nullopt;
}

}  // namespace

CallbackVerdict classify_callback(std::string_view target, std::string_view expected_state) {
  if (auto reason = invalid_target_reason(target)) {
    return CallbackRefused{"parse callback URL: " + *reason};
  }
  const std::size_t question = target.find('?');
  // Without the npos test, question + 1 would wrap to 0 and the whole path would be read as the
  // query.
  const std::string_view query =
      question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);

  std::optional<std::string> code, state, error;
  // When a name is repeated, the last value wins; other names are ignored.
  for (auto& [name, value] : form_decode(query)) {
    if (name == "code")
      code = std::move(value);
    else if (name == "state")
      state = std::move(value);
    else if (name == "error")
      error = std::move(value);
  }

  // The order of these checks matters: an error is reported even when a code came with it, and a
  // missing code is reported only once the state matches. "/?code=a" without a state is therefore
  // refused as a mismatch.
  if (error) return CallbackRefused{"OAuth error: " + *error};
  if (!code && !state) return NotTheCallback{};
  if (!state || *state != expected_state) {
    return CallbackRefused{"OAuth state mismatch — possible CSRF or stale callback"};
  }
  if (!code) return CallbackRefused{"missing authorization code in callback"};
  return CallbackCode{std::move(*code)};
}

Page page_for(const CallbackVerdict& verdict) {
  if (std::holds_alternative<CallbackCode>(verdict)) return {200, kHtml, kSuccessPage};
  if (const auto* refused = std::get_if<CallbackRefused>(&verdict)) {
    // The error can quote text from the request, so it goes out as plain text, not as HTML that
    // would be read as markup.
    return {400, kPlainText, refused->error};
  }
  return {404, kHtml, kNotTheCallbackPage};
}

}  // namespace tessaray::oauth
