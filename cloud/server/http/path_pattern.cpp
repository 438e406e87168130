/*
 * Compiles a route pattern into a flat list of steps, each a set of accepted byte values plus
 * flags for repetition and group edges, then matches a path by walking that list once. The
 * constructor carries the burden: once it returns, no repetition can swallow a byte that the
 * following step needs. The matching loop relies on this to scan greedily and never step back.
 */
#include "cloud/server/http/path_pattern.hpp"

#include <stdexcept>

namespace tessaray::cloud::server::http {
namespace {

[[noreturn]] void refuse(std::string_view pattern, const char* why) {
  throw std::invalid_argument("route pattern " + std::string(pattern) + ": " + why);
}

unsigned char byte(char c) { return static_cast<unsigned char>(c); }

}  // namespace

PathPattern::PathPattern(std::string_view p) {
  bool in_group = false;
  bool group_starts = false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char c = p[i];
    if (c == '(') {
      if (in_group) refuse(p, "groups cannot be nested");
      in_group = group_starts = true;
      continue;
    }
    if (c == ')') {
      if (!in_group) refuse(p, "a group is closed that was not opened");
      if (group_starts) refuse(p, "a group must hold something");
      // With group_starts cleared, at least one step was pushed since the '(', so back() is the
      // last step inside this group.
      steps_.back().closes = true;
      in_group = false;
      ++groups_;
      continue;
    }
    Step step;
    if (c == '\\') {
      if (++i == p.size()) refuse(p, "ends with a lone backslash");
      step.set.set(byte(p[i]));
    } else if (c == '.') {
      step.set.set();
      step.set.reset(byte('\n'));
      step.set.reset(byte('\r'));
    } else if (c == '[') {
      std::size_t j = i + 1;
      const bool negate = j < p.size() && p[j] == '^';
      if (negate) ++j;
      const std::size_t first = j;
      // A ']' right after '[' or '[^' is a literal member, so "[]a]" takes ']' and 'a'.
      while (j < p.size() && (p[j] != ']' || j == first)) {
        char from = p[j];
        if (from == '\\' && j + 1 < p.size()) from = p[++j];
        char to = from;
        // A '-' just before the closing ']' is literal: in "[a-z-]" the first pass takes a to z as
        // a range, the second adds '-' alone.
        if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
          to = p[j + 2];
          j += 2;
          if (byte(to) < byte(from)) refuse(p, "a class range runs backwards");
        }
        // The counter is wider than a byte because an unsigned char could never pass an upper
        // bound of 255.
        for (unsigned x = byte(from); x <= byte(to); ++x) step.set.set(x);
        ++j;
      }
      if (j == p.size()) refuse(p, "a class is not closed");
      if (negate) step.set.flip();
      // Leaves i on the ']', so the check for '+' or '*' below looks at the character after the
      // class.
      i = j;
    } else if (std::string_view("+*?{}|^$]").find(c) != std::string_view::npos) {
      refuse(p, "only literal characters, '.', classes, '+', '*' and groups are supported");
    } else {
      step.set.set(byte(c));
    }
    if (i + 1 < p.size() && (p[i + 1] == '+' || p[i + 1] == '*')) {
      step.repeat = true;
      step.optional = p[++i] == '*';
    }
    step.opens = group_starts;
    group_starts = false;
    steps_.push_back(step);
  }
  if (in_group) refuse(p, "a group is not closed");
  // A greedy scan is right only when a repetition cannot take what the next step needs.
  for (std::size_t i = 0; i + 1 < steps_.size(); ++i) {
    if (!steps_[i].repeat) continue;
    // Refused even when the two sets are disjoint, since the second may match nothing: in "a+b*a"
    // the first repetition would take the final 'a' although its neighbour is 'b'.
    if (steps_[i + 1].repeat) refuse(p, "two repetitions in a row");
    if ((steps_[i].set & steps_[i + 1].set).any())
      refuse(p, "a repetition is followed by a character it also matches");
  }
}

bool PathPattern::match(std::string_view path, std::vector<std::string>& captures) const {
  std::vector<std::pair<std::size_t, std::size_t>> groups;
  groups.reserve(groups_);
  std::size_t at = 0;
  std::size_t group_start = 0;
  for (const auto& step : steps_) {
    if (step.opens) group_start = at;
    if (step.repeat) {
      const std::size_t from = at;
      while (at < path.size() && step.set.test(byte(path[at]))) ++at;
      if (at == from && !step.optional) return false;
    } else {
      if (at == path.size() || !step.set.test(byte(path[at]))) return false;
      ++at;
    }
    if (step.closes) groups.emplace_back(group_start, at - group_start);
  }
  if (at != path.size()) return false;
  // Captures are written only after a full match, so a failed attempt leaves the caller's vector
  // as it was. For "/a/([^/]+)/runs" and "/a/42/runs" the group is offset 3, length 2, giving the
  // whole path and "42".
  captures.assign(1, std::string(path));
  for (const auto& [from, length] : groups) captures.emplace_back(path.substr(from, length));
  return true;
}

}  // namespace tessaray::cloud::server::http
