#pragma once
#include <expected>
#include <optional>

#include "cloud/idp/access_tokens.hpp"
#include "cloud/store/migrations.hpp"

namespace tessaray::cloud::idp {

// Accounts: e-mail address (stored trimmed and in lower case, unique), display name and an
// Argon2id password hash.
class Users {
 public:
  explicit Users(store::Database& db) : db_(db) {}
  static std::vector<store::Migration> migrations();

  static constexpr std::size_t min_password_length = 8;

  // Checks and creates an account; the error is a sentence fit to show on the sign-up page.
  std::expected<Principal, std::string> add(std::string_view email, std::string_view password,
                                            std::string_view name);
  // The account for these credentials, or nothing (the same way for an unknown address and a
  // wrong password).
  std::optional<Principal> authenticate(std::string_view email, std::string_view password);
  std::optional<Principal> find(const std::string& user_id);

 private:
  store::Database& db_;
};

std::string normalise_email(std::string_view email);

}  // namespace tessaray::cloud::idp
