#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cloud/store/database.hpp"
#include "cloud/store/migrations.hpp"

namespace tessaray::cloud::hardware {

// "module" (.PAN) or "inverter" (.OND).
enum class Kind { module, inverter };
std::string_view kind_name(Kind kind);

// One stored parameter file: who owns it, its bytes in the object store and what was read.
struct HardwareRow {
  std::string id;
  Kind kind = Kind::module;
  std::string provenance;                    // "USER" or "SYSTEM"
  std::optional<std::string> owner_user_id;  // null for the managed catalogue
  std::string original_file_name;
  std::optional<std::string> display_name;
  std::int64_t file_size = 0;
  std::string file_sha256;
  std::string parse_status;
  std::optional<std::string> parse_error;
  nlohmann::json values;  // the kind's record members read from the file
  std::string object_location;
  std::string object_key;
  std::string created_at;
  std::string updated_at;
};

// The hardware_files table. A user sees the catalogue and their own files; another user's file
// is indistinguishable from one that does not exist.
class HardwareStore {
 public:
  explicit HardwareStore(store::Database& db) : db_(db) {}
  static std::vector<store::Migration> migrations();

  void insert(const HardwareRow& row);
  // Inserts or replaces a catalogue file, keeping its creation time.
  void put_catalogue(const HardwareRow& row);
  std::optional<HardwareRow> find(const std::string& id);
  // The catalogue and the user's files of one kind, newest first.
  std::vector<HardwareRow> list(Kind kind, const std::string& user_id);
  // The file when the user may see it (theirs or the catalogue's).
  std::optional<HardwareRow> find_visible(Kind kind, const std::string& user_id, const std::string& id);
  // Removes one of the user's own files; false when there is none with that id.
  bool remove_owned(Kind kind, const std::string& user_id, const std::string& id);

 private:
  store::Database& db_;
};

}  // namespace tessaray::cloud::hardware
