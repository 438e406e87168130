#include "cloud/idp/pages.hpp"

#include "cloud/common/text.hpp"

namespace tessaray::cloud::idp {
namespace {

using common::html_escape;

constexpr const char* style = R"(
body{margin:0;font-family:system-ui,-apple-system,sans-serif;background:#FAFAF9;color:#1A1A19}
main{max-width:360px;margin:72px auto;padding:32px;background:#fff;border:1px solid #E7E5E4;border-radius:12px}
h1{font-size:20px;font-weight:600;margin:0 0 20px}
label{display:block;font-size:13px;font-weight:500;margin:14px 0 6px}
input{box-sizing:border-box;width:100%;padding:9px 10px;font:inherit;font-size:14px;border:1px solid #D6D3D1;border-radius:8px}
button{margin-top:20px;width:100%;padding:10px;font:inherit;font-size:14px;font-weight:600;color:#fff;background:#1A1A19;border:0;border-radius:8px;cursor:pointer}
button.secondary{margin-top:8px;color:#1A1A19;background:transparent;border:1px solid #D6D3D1}
.error{margin:0 0 8px;padding:10px;font-size:13px;color:#991B1B;background:#FEF2F2;border-radius:8px}
footer{margin-top:20px;font-size:13px;color:#666;text-align:center}
a{color:#1A1A19}
)";

std::string document(const std::string& title, const std::string& body) {
  return "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
         html_escape(title) + "</title><style>" + style + "</style></head><body><main>" + body +
         "</main></body></html>\n";
}

std::string hidden(const std::map<std::string, std::string>& oauth) {
  std::string out;
  for (const auto& [k, v] : oauth)
    out += "<input type=\"hidden\" name=\"" + html_escape(k) + "\" value=\"" + html_escape(v) + "\">";
  return out;
}

std::string error_box(const std::string& error) {
  return error.empty() ? "" : "<p class=\"error\" role=\"alert\">" + html_escape(error) + "</p>";
}

std::string cancel_form(const std::map<std::string, std::string>& oauth) {
  return "<form method=\"post\" action=\"/oauth/authorize\">" + hidden(oauth) +
         "<input type=\"hidden\" name=\"action\" value=\"cancel\">"
         "<button type=\"submit\" class=\"secondary\">Cancel</button></form>";
}

}  // namespace

std::string sign_in_page(const std::map<std::string, std::string>& oauth, const std::string& email,
                         const std::string& error, const std::string& sign_up_href) {
  return document(
      "Sign in — Tessaray",
      "<h1>Sign in to Tessaray</h1>" + error_box(error) +
          "<form method=\"post\" action=\"/oauth/authorize\">" + hidden(oauth) +
          "<input type=\"hidden\" name=\"action\" value=\"signin\">"
          "<label for=\"email\">Email</label>"
          "<input id=\"email\" name=\"email\" type=\"email\" autocomplete=\"username\" required value=\"" +
          html_escape(email) +
          "\">"
          "<label for=\"password\">Password</label>"
          "<input id=\"password\" name=\"password\" type=\"password\" autocomplete=\"current-password\" "
          "required>"
          "<button type=\"submit\">Sign in</button></form>" +
          cancel_form(oauth) + "<footer>No account yet? <a href=\"" + html_escape(sign_up_href) +
          "\">Sign up</a></footer>");
}

std::string sign_up_page(const std::map<std::string, std::string>& oauth, const std::string& name,
                         const std::string& email, const std::string& error,
                         const std::string& sign_in_href) {
  return document(
      "Sign up — Tessaray",
      "<h1>Create your Tessaray account</h1>" + error_box(error) +
          "<form method=\"post\" action=\"/oauth/authorize\">" + hidden(oauth) +
          "<input type=\"hidden\" name=\"action\" value=\"signup\">"
          "<label for=\"name\">Name</label>"
          "<input id=\"name\" name=\"name\" type=\"text\" autocomplete=\"name\" required value=\"" +
          html_escape(name) +
          "\">"
          "<label for=\"email\">Email</label>"
          "<input id=\"email\" name=\"email\" type=\"email\" autocomplete=\"username\" required value=\"" +
          html_escape(email) +
          "\">"
          "<label for=\"password\">Password</label>"
          "<input id=\"password\" name=\"password\" type=\"password\" autocomplete=\"new-password\" "
          "required minlength=\"8\">"
          "<button type=\"submit\">Sign up</button></form>" +
          cancel_form(oauth) + "<footer>Already have an account? <a href=\"" + html_escape(sign_in_href) +
          "\">Sign in</a></footer>");
}

std::string error_page(const std::string& title, const std::string& message) {
  return document(title, "<h1>" + html_escape(title) + "</h1><p>" + html_escape(message) + "</p>");
}

}  // namespace tessaray::cloud::idp
