#include "cloud/store/migrations.hpp"

#include <ctime>
#include <map>

namespace tessaray::cloud::store {

namespace {
std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}
}  // namespace

void migrate(Database& db, const std::vector<Migration>& migrations) {
  auto c = db.connect();
  {
    // Two processes starting at once must not both create it.
    Transaction tx(*c, Isolation::schema);
    c->exec(
        "CREATE TABLE IF NOT EXISTS schema_migrations ("
        " component TEXT NOT NULL, version INTEGER NOT NULL, applied_at TEXT NOT NULL,"
        " PRIMARY KEY (component, version))");
    tx.commit();
  }

  std::map<std::string, int> known;
  for (const auto& m : migrations) {
    auto& last = known[m.component];
    if (m.version != last + 1)
      throw std::logic_error("migrations of " + m.component + " must be numbered 1, 2, ... in order");
    last = m.version;
  }

  for (const auto& [component, latest] : known) {
    auto q = c->prepare("SELECT MAX(version) FROM schema_migrations WHERE component = ?");
    q.bind(1, component);
    q.step();
    const auto current = q.optional_integer(0).value_or(0);
    if (current > latest)
      throw std::runtime_error("database schema of " + component + " is at version " +
                               std::to_string(current) + ", newer than this program (" +
                               std::to_string(latest) + ")");
  }

  for (const auto& m : migrations) {
    // Schema transactions run one at a time, so of two processes starting at once the second sees
    // the first one's step here and skips it.
    Transaction tx(*c, Isolation::schema);
    auto q = c->prepare("SELECT 1 FROM schema_migrations WHERE component = ? AND version = ?");
    q.bind_all(m.component, m.version);
    if (q.step()) continue;
    c->exec(m.sql);
    c->prepare("INSERT INTO schema_migrations (component, version, applied_at) VALUES (?, ?, ?)")
        .bind_all(m.component, m.version, utc_now())
        .run();
    tx.commit();
  }
}

}  // namespace tessaray::cloud::store
