/*
 * Builds the JSON object sent to clients for a stored hardware file. The fixed members come first,
 * then the values read from the file are merged in at the top level, and the timestamps and
 * download address are set last.
 */
#include "cloud/hardware/records.hpp"

namespace tessaray::cloud::hardware {
namespace {
// An absent text becomes an explicit JSON null, so the member is present in every record.
nlohmann::json or_null(const std::optional<std::string>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}
}  // namespace

nlohmann::json file_record(const HardwareRow& row, const std::optional<std::string>& download_url) {
  nlohmann::json out = {{"id", row.id},
                        {"provenance", row.provenance},
                        {"ownerUserId", or_null(row.owner_user_id)},
                        {"originalFileName", row.original_file_name},
                        {"displayName", or_null(row.display_name)},
                        {"fileSize", row.file_size},
                        {"fileSha256", row.file_sha256},
                        {"parseStatus", row.parse_status},
                        {"parseError", or_null(row.parse_error)}};
  // A value whose key equals a member set above replaces it, while the three members assigned
  // below win over any value of the same name.
  for (const auto& [key, value] : row.values.items()) out[key] = value;
  out["createdAt"] = row.created_at;
  out["updatedAt"] = row.updated_at;
  out["downloadUrl"] = or_null(download_url);
  return out;
}

}  // namespace tessaray::cloud::hardware
