#pragma once
#include <string>
#include <string_view>

namespace tessaray::cloud::store::postgresql {

// The statement with its `?` parameters numbered the PostgreSQL way ($1, $2, ...). Question
// marks inside quoted strings, quoted names and comments stay as they are.
std::string numbered_parameters(std::string_view sql);

// True when the statement changes rows (its first word is INSERT, UPDATE, DELETE or WITH).
bool changes_rows(std::string_view sql);

}  // namespace tessaray::cloud::store::postgresql
