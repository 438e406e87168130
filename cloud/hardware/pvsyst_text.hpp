#pragma once
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessaray::cloud::hardware {

// The "Key=Value" text of a PAN or OND file. The first line names the object
// ("PVObject_=pvModule"); nested objects are lines such as "PVObject_Commercial=pvCommercial" or
// "Converter=TConverter", indented two spaces deeper, each closed by an "End of ..." line.
// Keys may have spaces before "=", lists end with a trailing comma, lines end in CRLF or LF.
struct PvsystText {
  std::string object;  // the value of the first line, such as "pvModule" or "pvGInverter"
  // Every key (lower-cased) with its first value, whatever the object it sits in: the fields the
  // service reads have one meaning wherever they appear.
  std::map<std::string, std::string, std::less<>> values;

  // The value of a key (any case), trimmed, or nothing when absent or empty.
  std::optional<std::string_view> text(std::string_view key) const;
  // The first item of a value read as a finite number ("1.5", "-0.35", "2.1E+02", "450,").
  std::optional<double> number(std::string_view key) const;
  // A number with no fraction that fits an int.
  std::optional<int> integer(std::string_view key) const;
};

// Objects nested deeper than this are refused (the real files use three or four levels).
inline constexpr int max_nesting = 32;

// Reads the decoded text. Fails with a reason when the text is not such a file: empty, a first
// line that is not "PVObject_=...", or objects nested beyond `max_nesting`.
std::expected<PvsystText, std::string> read_pvsyst_text(std::string_view text);

}  // namespace tessaray::cloud::hardware
