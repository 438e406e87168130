/*
 * Keeps the state behind sign-ins in three tables: codes, refresh tokens and the families that tie
 * tokens to one sign-in. A code is issued, then redeemed, which opens a family; the first refresh
 * token is issued for that family, and each rotation adds a successor to it. Used codes and
 * rotated tokens stay as marked rows, which is how a second use is recognised and the family
 * revoked.
 */
#include "cloud/idp/grants.hpp"

#include "cloud/crypto/hashing.hpp"

namespace tessaray::cloud::idp {
namespace {

TokenError invalid_grant(std::string why) { return {"invalid_grant", std::move(why), 400}; }

// The NULL condition keeps the time of the first revocation when a family is revoked again.
void revoke_family(store::Connection& c, const std::string& family_id, std::int64_t now) {
  c.prepare("UPDATE token_families SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL")
      .bind_all(now, family_id)
      .run();
}

}  // namespace

// Only form is checked here; `redeem_code` compares the hash. The shortest length, 43, is what 32
// random bytes give in base64url without padding.
bool is_valid_code_verifier(std::string_view v) {
  if (v.size() < 43 || v.size() > 128) return false;
  for (char c : v)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '.' || c == '_' || c == '~'))
      return false;
  return true;
}

std::string Grants::issue_code(const std::string& user_id, const std::string& client_id,
                               const std::string& redirect_uri, const std::string& code_challenge,
                               const std::string& scope, std::int64_t now) {
  // The plain code exists only in this return value; the row is keyed by its hash, so redeeming
  // has to hash what it is given.
  const auto code = crypto::random_token(32);
  // Rows outlive their expiry by a day (86,400 seconds), so a late or repeated code still gets its
  // specific error, and a repeat still revokes its family. After that it is simply unknown.
  db_.with([&](store::Connection& c) {
    c.prepare(
         "INSERT INTO auth_codes (code_hash, user_id, client_id, redirect_uri, code_challenge, scope, "
         "expires_at)"
         " VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bind_all(crypto::sha256_hex(code), user_id, client_id, redirect_uri, code_challenge, scope,
                  now + code_lifetime_.count())
        .run();
    // Old codes are of no use to anyone; keep the table small.
    c.prepare("DELETE FROM auth_codes WHERE expires_at < ?").bind(1, now - 86400).run();
  });
  return code;
}

std::expected<GrantHolder, TokenError> Grants::redeem_code(const std::string& code,
                                                           const std::string& client_id,
                                                           const std::string& redirect_uri,
                                                           const std::string& verifier, std::int64_t now) {
  return db_.transaction([&](store::Connection& c) -> std::expected<GrantHolder, TokenError> {
    auto q = c.prepare(
        "SELECT user_id, client_id, redirect_uri, code_challenge, scope, expires_at, used_at, family_id"
        " FROM auth_codes WHERE code_hash = ?");
    q.bind(1, crypto::sha256_hex(code));
    if (!q.step()) return std::unexpected(invalid_grant("unknown authorization code"));
    // The family id is chosen here, but its row is written only after every check has passed. The
    // column numbers here and below follow the SELECT list.
    GrantHolder holder{q.text(0), q.text(4), crypto::uuid_v4()};
    const auto code_client = q.text(1), code_redirect = q.text(2), challenge = q.text(3);
    const auto expires_at = q.integer(5);
    const bool used = !q.is_null(6);
    const auto old_family = q.optional_text(7);

    // This comes before all other checks, so a repeated code revokes its family whatever client or
    // verifier comes with it. A code used up by a failed attempt has no family, and there is
    // nothing to revoke.
    if (used) {
      if (old_family) revoke_family(c, *old_family, now);
      return std::unexpected(invalid_grant("authorization code already used"));
    }
    // Marking the code before the checks below is what makes a failed attempt final: a wrong
    // verifier cannot be followed by another guess.
    c.prepare("UPDATE auth_codes SET used_at = ? WHERE code_hash = ?")
        .bind_all(now, crypto::sha256_hex(code))
        .run();
    if (now >= expires_at) return std::unexpected(invalid_grant("authorization code expired"));
    if (code_client != client_id) return std::unexpected(invalid_grant("code was issued to another client"));
    if (code_redirect != redirect_uri) return std::unexpected(invalid_grant("redirect_uri does not match"));
    // The stored challenge must equal the unpadded base64url text of the verifier's SHA-256. The
    // comparison takes constant time, so its duration does not tell how much matched.
    if (!is_valid_code_verifier(verifier) ||
        !crypto::constant_time_equal(crypto::base64url(crypto::sha256(verifier)), challenge))
      return std::unexpected(invalid_grant("code_verifier does not match the code challenge"));

    c.prepare("INSERT INTO token_families (id, user_id) VALUES (?, ?)")
        .bind_all(holder.family_id, holder.user_id)
        .run();
    // This link lets a second presentation of the code find and revoke the tokens that came from
    // the first.
    c.prepare("UPDATE auth_codes SET family_id = ? WHERE code_hash = ?")
        .bind_all(holder.family_id, crypto::sha256_hex(code))
        .run();
    return holder;
  });
  // The transaction commits on every return above, so a failed attempt still uses the code.
}

// Expects a holder whose family row exists, as `redeem_code` returns it: `rotate_refresh` joins on
// that row and would report a token without one as unknown.
std::string Grants::issue_refresh(const GrantHolder& holder, const std::string& client_id, std::int64_t now) {
  const auto token = crypto::random_token(32);
  db_.with([&](store::Connection& c) {
    c.prepare(
         "INSERT INTO refresh_tokens (token_hash, family_id, user_id, client_id, scope, created_at, "
         "expires_at)"
         " VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bind_all(crypto::sha256_hex(token), holder.family_id, holder.user_id, client_id, holder.scope, now,
                  now + refresh_lifetime_.count())
        .run();
  });
  return token;
}

// Reading, marking and inserting share one transaction, so the old token is not marked as replaced
// without its successor being stored.
std::expected<std::pair<GrantHolder, std::string>, TokenError> Grants::rotate_refresh(
    const std::string& token, const std::string& client_id, std::int64_t now) {
  return db_.transaction(
      [&](store::Connection& c) -> std::expected<std::pair<GrantHolder, std::string>, TokenError> {
        const auto hash = crypto::sha256_hex(token);
        auto q = c.prepare(
            "SELECT r.user_id, r.scope, r.family_id, r.client_id, r.expires_at, r.rotated_at, f.revoked_at"
            " FROM refresh_tokens r JOIN token_families f ON f.id = r.family_id WHERE r.token_hash = ?");
        q.bind(1, hash);
        if (!q.step()) return std::unexpected(invalid_grant("unknown refresh token"));
        GrantHolder holder{q.text(0), q.text(1), q.text(2)};
        const auto token_client = q.text(3);
        const auto expires_at = q.integer(4);
        const bool rotated = !q.is_null(5);
        const bool revoked = !q.is_null(6);
        // Revocation is tested first, so every token of a revoked family gets this answer,
        // including the newest one.
        if (revoked) return std::unexpected(invalid_grant("refresh token revoked"));
        // Tested before expiry and client, so a replaced token revokes its family even when it has
        // expired or comes from another client. The revocation lasts although an error is
        // returned, because returning commits the transaction.
        if (rotated) {
          revoke_family(c, holder.family_id, now);
          return std::unexpected(invalid_grant("refresh token already used; its sign-in has been revoked"));
        }
        if (now >= expires_at) return std::unexpected(invalid_grant("refresh token expired"));
        // Unlike a code, a refresh token presented by the wrong client is refused without being
        // used up; its rightful client can still rotate it.
        if (token_client != client_id)
          return std::unexpected(invalid_grant("refresh token of another client"));

        // The old row is marked and not deleted; without it, a reused token would look merely
        // unknown and its family would stay valid.
        c.prepare("UPDATE refresh_tokens SET rotated_at = ? WHERE token_hash = ?").bind_all(now, hash).run();
        const auto next = crypto::random_token(32);
        // The successor keeps the family, user and scope, but its lifetime starts again from
        // `now`, so a sign-in lasts as long as it is refreshed in time.
        c.prepare(
             "INSERT INTO refresh_tokens (token_hash, family_id, user_id, client_id, scope, created_at, "
             "expires_at)"
             " VALUES (?, ?, ?, ?, ?, ?, ?)")
            .bind_all(crypto::sha256_hex(next), holder.family_id, holder.user_id, client_id, holder.scope,
                      now, now + refresh_lifetime_.count())
            .run();
        return std::pair{holder, next};
      });
}

}  // namespace tessaray::cloud::idp
