#pragma once
#include <string>
#include <vector>

#include "cloud/store/database.hpp"

namespace tessaray::cloud::store {

// One schema step of one component. Versions of a component start at 1 and grow by one; each
// step runs once, in its own transaction, and is recorded in `schema_migrations`.
struct Migration {
  std::string component;
  int version;
  std::string sql;
};

// Applies the steps not yet recorded, in the order given. Refuses a database that has a newer
// version of a component than this program knows (it was written by a newer build).
void migrate(Database& db, const std::vector<Migration>& migrations);

}  // namespace tessaray::cloud::store
