#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessaray::cloud::store {

class DatabaseError : public std::runtime_error {
 public:
  enum class Kind { other, constraint, conflict };
  DatabaseError(const std::string& what, Kind kind = Kind::other) : std::runtime_error(what), kind_(kind) {}
  // True for a violated UNIQUE, PRIMARY KEY, FOREIGN KEY, NOT NULL or CHECK constraint.
  bool is_constraint() const { return kind_ == Kind::constraint; }
  // True when the server gave the transaction up because of a concurrent writer (a
  // serialization failure or a deadlock): run again, it may well succeed.
  bool is_conflict() const { return kind_ == Kind::conflict; }

 private:
  Kind kind_;
};

// What a database engine does for one statement; the connections of each engine implement it.
class StatementBackend {
 public:
  virtual ~StatementBackend() = default;
  virtual void bind_text(int index, std::string_view text) = 0;
  virtual void bind_integer(int index, std::int64_t value) = 0;
  virtual void bind_null(int index) = 0;
  virtual bool step() = 0;
  virtual int run() = 0;
  virtual bool is_null(int column) const = 0;
  virtual std::string text(int column) const = 0;
  virtual std::int64_t integer(int column) const = 0;
};

// One prepared statement. Parameters are written `?` and bound by position (1-based); text is
// always bound as a parameter, never spliced into SQL.
class Statement {
 public:
  explicit Statement(std::unique_ptr<StatementBackend> backend) : b_(std::move(backend)) {}
  Statement(Statement&&) noexcept = default;
  Statement& operator=(Statement&&) noexcept = default;

  Statement& bind(int index, std::string_view text) {
    b_->bind_text(index, text);
    return *this;
  }
  Statement& bind(int index, const char* text) { return bind(index, std::string_view{text}); }
  Statement& bind(int index, const std::string& text) { return bind(index, std::string_view{text}); }
  Statement& bind(int index, std::int64_t value) {
    b_->bind_integer(index, value);
    return *this;
  }
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind_null(int index) {
    b_->bind_null(index);
    return *this;
  }
  template <typename T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind_null(index);
  }

  // Binds every argument in order, starting at 1.
  template <typename... Args>
  Statement& bind_all(const Args&... args) {
    int i = 0;
    (bind(++i, args), ...);
    return *this;
  }

  // Advances to the next row; false when there is none.
  bool step() { return b_->step(); }
  // Runs a statement that answers no rows; returns the number of changed rows.
  int run() { return b_->run(); }

  bool is_null(int column) const { return b_->is_null(column); }
  std::string text(int column) const { return b_->text(column); }
  std::optional<std::string> optional_text(int column) const {
    if (is_null(column)) return std::nullopt;
    return text(column);
  }
  // Integers, and booleans as 0 or 1.
  std::int64_t integer(int column) const { return b_->integer(column); }
  std::optional<std::int64_t> optional_integer(int column) const {
    if (is_null(column)) return std::nullopt;
    return integer(column);
  }

 private:
  std::unique_ptr<StatementBackend> b_;
};

}  // namespace tessaray::cloud::store
