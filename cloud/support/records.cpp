/*
 * Turns ticket, message and attachment rows into the JSON that the API sends. The records nest: a
 * ticket extends its summary with messages, and each message carries its attachments. The caller's
 * sign function is passed down to the attachments, so this code needs no access to the object
 * store.
 */
#include "cloud/support/records.hpp"

#include <array>

namespace tessaray::cloud::support {
namespace {

// An absent value becomes an explicit null, so the key is present in the record either way.
template <typename T>
nlohmann::json or_null(const std::optional<T>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

nlohmann::json attachment_record(const AttachmentRow& a, const SignDownload& sign) {
  return {{"id", a.id},
          {"filename", a.filename},
          {"sizeBytes", a.size_bytes},
          {"contentType", a.content_type},
          {"downloadUrl", sign(a)}};
}

}  // namespace

bool is_category(std::string_view value) {
  static constexpr std::array<std::string_view, 5> categories = {"bug", "how_to", "feature_request",
                                                                 "billing", "results"};
  // The match is exact and case-sensitive: "bug" passes, "Bug" does not.
  for (auto c : categories)
    if (c == value) return true;
  return false;
}

nlohmann::json summary_record(const TicketRow& t) {
  return {{"id", t.id},
          {"subject", t.subject},
          {"category", t.category},
          {"status", t.status},
          {"lastActivityAt", t.last_activity_at},
          {"messageCount", t.message_count},
          {"hasUnreadAdminReply", t.unread_admin_reply}};
}

nlohmann::json message_record(const MessageRow& m, const SignDownload& sign) {
  // Stays an empty array when the message has no attachments, so clients can loop over it without
  // a null check.
  auto attachments = nlohmann::json::array();
  for (const auto& a : m.attachments) attachments.push_back(attachment_record(a, sign));
  return {{"id", m.id},
          {"author", m.author},
          {"authorName", m.author_name},
          {"postedAt", m.posted_at},
          {"body", m.body},
          {"attachments", std::move(attachments)}};
}

nlohmann::json ticket_record(const TicketRow& t, const SignDownload& sign) {
  auto record = summary_record(t);
  // The link needs an id and a non-empty name together: an id with an empty name gives null, not a
  // link without a label.
  record["projectLink"] = t.project_id && t.project_name && !t.project_name->empty()
                              ? nlohmann::json{{"projectId", *t.project_id}, {"projectName", *t.project_name}}
                              : nlohmann::json(nullptr);
  auto messages = nlohmann::json::array();
  for (const auto& m : t.messages) messages.push_back(message_record(m, sign));
  record["messages"] = std::move(messages);
  record["closedAt"] = or_null(t.closed_at);
  record["closedBy"] = or_null(t.closed_by);
  return record;
}

}  // namespace tessaray::cloud::support
