#pragma once
#include <bitset>
#include <string>
#include <string_view>
#include <vector>

namespace tessaray::cloud::server::http {

// The path pattern of a route, written like a regular expression but limited to what a greedy
// scan matches without backtracking: literal characters (`\` escapes one), `.` and `[...]` /
// `[^...]` classes, each optionally followed by `+` or `*`, and groups `(...)` that are not
// nested. A repeated class must be followed by the end of the pattern or by a character it
// cannot match (`([^/]+)/runs`, `/blob/([a-z-]+)/(.+)`). Matching is one pass over the path
// with no recursion, however long the path a client sends; a pattern outside this subset is
// refused when the route is added.
class PathPattern {
 public:
  // Throws std::invalid_argument for a pattern outside the subset.
  explicit PathPattern(std::string_view pattern);

  // True when the whole path matches; `captures` then holds the whole path and each group's
  // text, in order.
  bool match(std::string_view path, std::vector<std::string>& captures) const;

 private:
  struct Step {
    std::bitset<256> set;   // characters this step takes
    bool repeat = false;    // as many as there are (else exactly one)
    bool optional = false;  // `*`: none at all is fine
    bool opens = false;     // a group starts with this step
    bool closes = false;    // a group ends with this step
  };
  std::vector<Step> steps_;
  std::size_t groups_ = 0;
};

}  // namespace tessaray::cloud::server::http
