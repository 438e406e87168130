#include "cloud/hardware/pvsyst_text.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace tessaray::cloud::hardware {
namespace {

// Values longer than this are cut: no field the service reads is near it.
constexpr std::size_t max_value = 512;

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::size_t indent_of(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
  return n;
}

// Splits on LF; a CR before it (or a lone CR ending the text) is removed by trim.
template <typename F>
void for_each_line(std::string_view text, F&& f) {
  while (!text.empty()) {
    const auto nl = text.find('\n');
    const auto line = text.substr(0, nl);
    if (!f(line)) return;
    if (nl == std::string_view::npos) return;
    text.remove_prefix(nl + 1);
  }
}

}  // namespace

std::optional<std::string_view> PvsystText::text(std::string_view key) const {
  const auto it = values.find(lower(key));
  if (it == values.end() || it->second.empty()) return std::nullopt;
  return std::string_view(it->second);
}

std::optional<double> PvsystText::number(std::string_view key) const {
  auto v = text(key);
  if (!v) return std::nullopt;
  auto s = trim(v->substr(0, v->find(',')));
  if (s.starts_with('+')) s.remove_prefix(1);
  double x = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), x);
  if (s.empty() || ec != std::errc{} || end != s.data() + s.size() || !std::isfinite(x)) return std::nullopt;
  return x;
}

std::optional<int> PvsystText::integer(std::string_view key) const {
  const auto x = number(key);
  if (!x || std::trunc(*x) != *x || std::abs(*x) > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(*x);
}

std::expected<PvsystText, std::string> read_pvsyst_text(std::string_view text) {
  PvsystText out;
  bool first = true;
  std::string failure;
  // Indentation of each open object, innermost last: a line indented deeper than the innermost
  // opens a new level, a line indented less closes levels down to its own. "End of" lines sit at
  // the indentation of the line that opened the object and carry nothing.
  std::vector<std::size_t> open;
  for_each_line(text, [&](std::string_view raw) {
    const auto line = trim(raw);
    if (line.empty()) return true;
    const auto indent = indent_of(raw);
    if (first) {
      first = false;
      const auto eq = line.find('=');
      if (eq == std::string_view::npos || trim(line.substr(0, eq)) != "PVObject_") {
        failure = "not a PVsyst parameter file: the first line is not \"PVObject_=...\"";
        return false;
      }
      out.object = std::string(trim(line.substr(eq + 1)).substr(0, max_value));
      open.push_back(indent);
      return true;
    }
    while (!open.empty() && indent < open.back()) open.pop_back();
    if (open.empty() || indent > open.back()) open.push_back(indent);
    if (open.size() > static_cast<std::size_t>(max_nesting)) {
      failure = "objects are nested more than " + std::to_string(max_nesting) + " levels deep";
      return false;
    }
    if (line.starts_with("End of")) return true;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return true;  // not a "Key=Value" line: ignored
    const auto key = trim(line.substr(0, eq));
    if (key.empty()) return true;
    out.values.try_emplace(lower(key), std::string(trim(line.substr(eq + 1)).substr(0, max_value)));
    return true;
  });
  if (first) return std::unexpected("the file is empty");
  if (!failure.empty()) return std::unexpected(failure);
  return out;
}

}  // namespace tessaray::cloud::hardware
