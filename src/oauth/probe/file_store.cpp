/*
 * Keeps the tokens in a small TOML file. Reading takes a file that cannot be opened as holding no
 * token and reports malformed TOML as an error. Saving writes a neighbouring temporary file and
 * renames it over the real one, so the old content stays in place until then.
 */
#include "file_store.hpp"

#include <toml++/toml.h>

#include <fstream>
#include <sstream>
#include <system_error>

namespace tessaray::oauth::probe {

std::expected<std::optional<std::string>, std::string> read_refresh_token(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return std::optional<std::string>{};
  std::stringstream text;
  text << in.rdbuf();
  try {
    const toml::table table = toml::parse(text.str());
    // A missing key and a value that is not a string both end as "no token", not as an error.
    if (auto token = table["refresh_token"].value<std::string>()) return token;
    return std::optional<std::string>{};
  } catch (const toml::parse_error& e) {
    return std::unexpected(std::string("parse credentials TOML: ") + std::string(e.description()));
  }
}

std::expected<void, std::string> save_tokens(const std::filesystem::path& file, const std::string& access,
                                             const std::string& refresh, const std::string& expires_at) {
  toml::table table{
      {"access_token", access}, {"refresh_token", refresh}, {"access_token_expires_at", expires_at}};
  const std::filesystem::path temporary = file.string() + ".tmp";
  {
    // The inner block closes the stream, and so flushes it, before the rename.
    std::ofstream out(temporary, std::ios::trunc);
    out << table << '\n';
    if (!out) return std::unexpected("write credentials file: cannot write " + temporary.string());
  }
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
  if (error) return std::unexpected("write credentials file: " + error.message());
  return {};
}

}  // namespace tessaray::oauth::probe
