// What the loopback listener answers to each request the browser sends it.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace tessaray::oauth {

// Not the redirect (a site icon, a stray request): answered with the 404 page, the wait goes on.
struct NotTheCallback {};
// The redirect carried an authorization code for this sign-in: the success page.
struct CallbackCode {
  std::string code;
};
// The redirect is refused: answered with status 400 and this text; the sign-in fails with it.
struct CallbackRefused {
  std::string error;
};
using CallbackVerdict = std::variant<NotTheCallback, CallbackCode, CallbackRefused>;

// Judges one request target (path and query, as sent on the request line) against the state of
// this sign-in.
CallbackVerdict classify_callback(std::string_view target, std::string_view expected_state);

struct Page {
  int status;
  const char* content_type;
  std::string body;
};
Page page_for(const CallbackVerdict& verdict);

}  // namespace tessaray::oauth
