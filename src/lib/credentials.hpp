// The credential store: the user's OAuth tokens in one small TOML file, "credentials" in the
// folder "Tessaray" of the user's configuration directory. Every operation reads or writes the
// file afresh. Operations are serialised, and a delete starts a new sign-out generation so that
// a sign-in or refresh finishing after a sign-out cannot write its tokens back.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace tessaray::lib {

struct StoredCredentials {
  std::optional<std::string> access_token, refresh_token, access_token_expires_at;
  bool operator==(const StoredCredentials&) const = default;
};

using Done = std::expected<void, std::string>;

// Texts of the store's errors that callers match or show.
inline constexpr std::string_view locate_error = "could not resolve OS config directory";
inline constexpr std::string_view empty_tokens_error = "access_token and refresh_token must be non-empty";
inline constexpr std::string_view signed_out_error = "signed out during sign-in or refresh";

// `xdg_config_home` ($XDG_CONFIG_HOME) when it is an absolute path, else `home`/.config ($HOME, or
// the user's home folder in the password database when that is empty); nullopt when neither is
// known.
std::optional<std::filesystem::path> user_config_dir(std::string_view xdg_config_home, std::string_view home);

class CredentialStore {
 public:
  using ConfigDir = std::function<std::optional<std::filesystem::path>()>;
  explicit CredentialStore(ConfigDir config_dir) : config_dir_(std::move(config_dir)) {}

  std::expected<std::filesystem::path, std::string> locate() const;
  // No file: all three empty.
  std::expected<StoredCredentials, std::string> read() const;
  std::expected<void, std::string> write(const StoredCredentials& credentials);
  // Replaces the file with exactly these three values; refuses blank tokens.
  std::expected<void, std::string> save_tokens(const std::string& access, const std::string& refresh,
                                               const std::string& expires_at);
  // As save_tokens, but only while no delete happened since `generation` was taken.
  std::expected<void, std::string> save_tokens_if_current(std::uint64_t generation, const std::string& access,
                                                          const std::string& refresh,
                                                          const std::string& expires_at);
  // A missing file counts as deleted.
  std::expected<void, std::string> remove();

  std::uint64_t generation() const;

 private:
  std::expected<StoredCredentials, std::string> read_locked() const;
  std::expected<void, std::string> write_locked(const StoredCredentials& credentials);
  std::expected<void, std::string> save_locked(const std::string& access, const std::string& refresh,
                                               const std::string& expires_at);

  ConfigDir config_dir_;
  mutable std::mutex mutex_;
  std::uint64_t generation_ = 0;
};

// The TOML text written for stored credentials (keys in a fixed order, absent keys left out).
std::string to_toml(const StoredCredentials& credentials);
// Parses the file's text; the error is the parser's message.
std::expected<StoredCredentials, std::string> from_toml(std::string_view text);

}  // namespace tessaray::lib
