#include "cloud/store/postgres/sql_text.hpp"

#include <cctype>

namespace tessaray::cloud::store::postgresql {

std::string numbered_parameters(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  int n = 0;
  std::size_t i = 0;
  // Copies up to and including the end marker (or to the end of the text).
  auto copy_until = [&](std::string_view end) {
    const auto stop = sql.find(end, i);
    const auto next = stop == std::string_view::npos ? sql.size() : stop + end.size();
    out.append(sql.substr(i, next - i));
    i = next;
  };
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      // A doubled quote inside is an escaped quote: two adjacent quoted runs copy the same way.
      out += c;
      ++i;
      copy_until(std::string_view(&c, 1));
    } else if (sql.substr(i, 2) == "--") {
      copy_until("\n");
    } else if (sql.substr(i, 2) == "/*") {
      copy_until("*/");
    } else if (c == '?') {
      out += '$';
      out += std::to_string(++n);
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

bool changes_rows(std::string_view sql) {
  std::size_t i = 0;
  while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
  std::string word;
  while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])))
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++])));
  // A WITH may end in any of them; taking it for a writer costs nothing but a retry on conflict.
  return word == "INSERT" || word == "UPDATE" || word == "DELETE" || word == "WITH";
}

}  // namespace tessaray::cloud::store::postgresql
