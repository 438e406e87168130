/*
 * Checks and orders version strings by cutting them into views at '+', '-' and '.', so no text is
 * copied and the caller's string must outlive the call. The check takes the text apart from the
 * right: build part, then pre-release, then the three numbers. compare_versions does no checking
 * of its own and reads three core parts unconditionally, so both texts must have passed
 * is_release_version first.
 */
#include "cloud/releases/release_version.hpp"

#include <algorithm>
#include <vector>

namespace tessaray::cloud::releases {
namespace {

// An empty input or a trailing separator yields an empty last part, which is how "1.2.3-" and
// "1.2.3+" come to be refused.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

bool digits(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

bool number(std::string_view s) { return digits(s) && s.size() <= 18 && (s.size() == 1 || s.front() != '0'); }

// Numbers compare by value (no leading zeros: by length, then text); numbers before words.
int compare_identifiers(std::string_view a, std::string_view b) {
  bool an = digits(a), bn = digits(b);
  // "11" against "2" is settled by length alone, without converting to an integer.
  if (an && bn && a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  if (an != bn) return an ? -1 : 1;
  return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

struct Parts {
  std::vector<std::string_view> core, pre;
};

Parts parts_of(std::string_view v) {
  // The build part goes first because it may itself contain '-': "1.0.0+a-b" has no pre-release.
  v = v.substr(0, v.find('+'));
  auto dash = v.find('-');
  Parts p{split(v.substr(0, dash), '.'), {}};
  if (dash != std::string_view::npos) p.pre = split(v.substr(dash + 1), '.');
  return p;
}

}  // namespace

bool is_release_version(std::string_view text) {
  std::string_view rest = text;
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    for (auto id : split(rest.substr(plus + 1), '.'))
      if (!identifier(id)) return false;
    rest = rest.substr(0, plus);
  }
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    for (auto id : split(rest.substr(dash + 1), '.'))
      if (!identifier(id) || (digits(id) && !number(id))) return false;
    rest = rest.substr(0, dash);
  }
  auto core = split(rest, '.');
  return core.size() == 3 && std::ranges::all_of(core, number);
}

int compare_versions(std::string_view a, std::string_view b) {
  Parts pa = parts_of(a), pb = parts_of(b);
  for (std::size_t i = 0; i < 3; ++i)
    if (int c = compare_identifiers(pa.core[i], pb.core[i])) return c;
  if (pa.pre.empty() || pb.pre.empty()) return pa.pre.empty() == pb.pre.empty() ? 0 : pa.pre.empty() ? 1 : -1;
  for (std::size_t i = 0; i < pa.pre.size() && i < pb.pre.size(); ++i)
    if (int c = compare_identifiers(pa.pre[i], pb.pre[i])) return c;
  // With the shared identifiers equal the longer list wins, so "1.0.0-alpha" comes before
  // "1.0.0-alpha.1".
  return pa.pre.size() == pb.pre.size() ? 0 : pa.pre.size() < pb.pre.size() ? -1 : 1;
}

}  // namespace tessaray::cloud::releases
