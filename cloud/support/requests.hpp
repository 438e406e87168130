#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tessaray::cloud::support {

// Request bodies of the support operations, checked for their form. Each check throws
// server::ApiError "VALIDATION_ERROR" whose message is the first problem found and whose details
// list every problem as {path, message}. Rules that need the database (the project is the
// caller's, the attachments are the caller's, arrived and unused) are checked by the desk.

inline constexpr std::size_t max_subject_length = 80;
inline constexpr std::size_t max_filename_length = 255;
inline constexpr std::size_t max_content_type_length = 255;
// The largest attachment: the object store's limit of 50 MB (52,428,800 bytes).
inline constexpr std::int64_t max_attachment_bytes = 52'428'800;

struct UploadUrlRequest {
  std::string filename;
  std::int64_t size_bytes = 0;
  std::string content_type;
};
UploadUrlRequest check_upload_url_request(const nlohmann::json& body);

struct CreateTicketRequest {
  std::string subject;
  std::string category;
  std::string body;
  std::optional<std::string> project_id;
  std::vector<std::string> attachment_ids;
  nlohmann::json diagnostics;  // null when absent
};
CreateTicketRequest check_create_ticket_request(const nlohmann::json& body);

struct ReplyRequest {
  std::string body;
  std::vector<std::string> attachment_ids;
};
ReplyRequest check_reply_request(const nlohmann::json& body);

}  // namespace tessaray::cloud::support
