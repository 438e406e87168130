/*
 * Keeps user accounts in the database: sign-up, login check and lookup by id. add and authenticate
 * put the address through the same normalise_email and plausible_email steps, so a login finds the
 * row that sign-up wrote whatever the letter case or outer white space. Password hashing and
 * comparison are left to the crypto helpers and run outside the database callbacks. The methods
 * share no state but the database reference, and the tables from migrations must exist before any
 * of them runs.
 */
#include "cloud/idp/users.hpp"

#include <algorithm>

#include "cloud/common/text.hpp"
#include "cloud/common/time.hpp"
#include "cloud/crypto/hashing.hpp"
#include "cloud/crypto/passwords.hpp"

namespace tessaray::cloud::idp {

// The tables are created in order of reference: users first, then token_families, then the tables
// that point at them. The UNIQUE on users.email is what add relies on to refuse a second account.
// users.created_at is text, while the times in the token tables are integers.
std::vector<store::Migration> Users::migrations() {
  return {{"idp", 1,
           "CREATE TABLE users ("
           " id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, name TEXT NOT NULL,"
           " password_hash TEXT NOT NULL, created_at TEXT NOT NULL);"
           "CREATE TABLE token_families ("
           " id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id), revoked_at BIGINT);"
           "CREATE TABLE auth_codes ("
           " code_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id), client_id TEXT NOT NULL,"
           " redirect_uri TEXT NOT NULL, code_challenge TEXT NOT NULL, scope TEXT NOT NULL,"
           " expires_at BIGINT NOT NULL, used_at BIGINT, family_id TEXT);"
           "CREATE TABLE refresh_tokens ("
           " token_hash TEXT PRIMARY KEY, family_id TEXT NOT NULL REFERENCES token_families(id),"
           " user_id TEXT NOT NULL REFERENCES users(id), client_id TEXT NOT NULL, scope TEXT NOT NULL,"
           " created_at BIGINT NOT NULL, expires_at BIGINT NOT NULL, rotated_at BIGINT);"
           "CREATE INDEX refresh_tokens_family ON refresh_tokens(family_id);"}};
}

namespace {
std::string trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  // Text of white space alone has no first character to keep; without this return, substr would
  // throw on npos.
  if (b == std::string_view::npos) return "";
  const auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

// A rough shape test, not a full address grammar: exactly one '@' with something on both sides.
// "a@b" passes, while "@b", "a@" and "a@b@c" fail. The 254 limit counts bytes, not characters.
bool plausible_email(const std::string& e) {
  const auto at = e.find('@');
  return at != std::string::npos && at > 0 && at + 1 < e.size() && e.find('@', at + 1) == std::string::npos &&
         e.find_first_of(" <>\"") == std::string::npos && !common::has_control_character(e) &&
         e.size() <= 254 && common::utf8_length(e).has_value();
}
}  // namespace

std::string normalise_email(std::string_view email) {
  auto e = trim(email);
  std::transform(e.begin(), e.end(), e.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return e;
}

std::expected<Principal, std::string> Users::add(std::string_view email_in, std::string_view password,
                                                 std::string_view name_in) {
  const auto email = normalise_email(email_in);
  const auto name = trim(name_in);
  // Tested after trimming and lower-casing, so the address that is checked is the one that is
  // stored.
  if (!plausible_email(email)) return std::unexpected("Enter a valid email address.");
  const auto name_len = common::utf8_length(name);
  if (!name_len || *name_len < 1 || *name_len > 200)
    return std::unexpected("Enter your name (up to 200 characters).");
  if (common::has_control_character(name))
    return std::unexpected("Enter your name without control characters.");
  const auto pw_len = common::utf8_length(password);
  if (!pw_len || *pw_len < min_password_length)
    return std::unexpected("Choose a password of at least " + std::to_string(min_password_length) +
                           " characters.");
  // The lower limit counts characters but this upper one counts bytes: 300 characters of four
  // bytes each make 1,200 bytes and are refused. It stands before hashing, so an overlong password
  // is never hashed.
  if (password.size() > 1024) return std::unexpected("Choose a shorter password.");

  Principal p{crypto::uuid_v4(), name, email};
  const auto hash = crypto::hash_password(password);
  try {
    db_.with([&](store::Connection& c) {
      c.prepare("INSERT INTO users (id, email, name, password_hash, created_at) VALUES (?, ?, ?, ?, ?)")
          .bind_all(p.user_id, p.email, p.name, hash, common::iso_utc_now())
          .run();
    });
  } catch (const store::DatabaseError& e) {
    // Duplicates are found by the insert itself rather than by a lookup beforehand, so of two
    // simultaneous sign-ups with one address only one can succeed. Other database errors go on to
    // the caller.
    if (e.is_constraint()) return std::unexpected("An account with this email already exists.");
    throw;
  }
  return p;
}

std::optional<Principal> Users::authenticate(std::string_view email_in, std::string_view password) {
  const auto email = normalise_email(email_in);
  // No account can have an address that is not plausible (and a store may refuse to look for it).
  if (!plausible_email(email)) {
    // Both exits without an account make this call first. Returning at once could let the response
    // time tell an unknown address from a wrong password.
    crypto::burn_password_check(password);
    return std::nullopt;
  }
  auto row = db_.with([&](store::Connection& c) -> std::optional<std::pair<Principal, std::string>> {
    auto q = c.prepare("SELECT id, name, email, password_hash FROM users WHERE email = ?");
    q.bind(1, email);
    if (!q.step()) return std::nullopt;
    // The hash leaves the callback as an owned string, because it is compared after the statement
    // is gone.
    return std::pair{Principal{q.text(0), q.text(1), q.text(2)}, q.text(3)};
  });
  if (!row) {
    crypto::burn_password_check(password);
    return std::nullopt;
  }
  if (!crypto::verify_password(row->second, password)) return std::nullopt;
  return row->first;
}

// The id is matched exactly as given, without the clean-up that addresses get; an unknown id gives
// nullopt.
std::optional<Principal> Users::find(const std::string& user_id) {
  return db_.with([&](store::Connection& c) -> std::optional<Principal> {
    auto q = c.prepare("SELECT id, name, email FROM users WHERE id = ?");
    q.bind(1, user_id);
    if (!q.step()) return std::nullopt;
    return Principal{q.text(0), q.text(1), q.text(2)};
  });
}

}  // namespace tessaray::cloud::idp
