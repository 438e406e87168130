/*
 * Turns the JSON bodies of the support operations into typed requests. Each public check copies
 * the good members into its result and records an issue for each bad one, then goes on, so one
 * refusal can report several problems at once. The issues are thrown after the last check and
 * before the return, so a half-filled result never reaches the caller. The order of the checks is
 * the order in which the issues are added, and it decides which message comes first.
 */
#include "cloud/support/requests.hpp"

#include <cstdint>

#include "cloud/common/text.hpp"
#include "cloud/server/request_issues.hpp"
#include "cloud/support/records.hpp"

namespace tessaray::cloud::support {
namespace {

using server::RequestIssues;

// A missing member gives a null pointer, while a JSON null gives a pointer to a null value;
// callers rely on that difference. The pointer leads into `body`, which has to outlive it.
const nlohmann::json* member(const nlohmann::json& body, const char* name) {
  return body.contains(name) ? &body[name] : nullptr;
}

// A string of `min` to `max` code points of valid UTF-8.
bool is_text(const nlohmann::json* v, std::size_t min, std::size_t max) {
  // Taking a null pointer here lets callers pass the result of member() straight in.
  if (!v || !v->is_string()) return false;
  const auto n = common::utf8_length(v->get_ref<const std::string&>());
  return n && *n >= min && *n <= max;
}

// A content type becomes a response header when the attachment is downloaded, so control
// characters (a line break would start a header of its own) are refused.
bool is_content_type(const nlohmann::json* v) {
  // This test has to come first: it proves that the value is a string, and get_ref below would
  // throw on another type.
  if (!is_text(v, 1, max_content_type_length)) return false;
  // Read as unsigned, since bytes of non-ASCII characters are 0x80 and above; as signed chars they
  // would be negative and count as control characters.
  for (unsigned char c : v->get_ref<const std::string&>())
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

// A size as the Support page shows it: MiB with one decimal (rounded up) and " MB".
std::string megabytes(std::int64_t bytes) {
  // Adding 2^20 - 1 before the shift rounds up. For 52,428,801 bytes this gives 525,336,585 >> 20
  // = 501, shown as "50.1 MB"; rounding down would show the limit itself, 50.0.
  const auto tenths = (bytes * 10 + (1 << 20) - 1) >> 20;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

// The empty string returned after a problem is only a placeholder, as the recorded issue makes the
// caller throw.
std::string check_body(const nlohmann::json& body, RequestIssues& issues) {
  const auto* v = member(body, "body");
  if (v && v->is_string() && !v->get_ref<const std::string&>().empty()) return *v;
  issues.add("body", "body must not be empty");
  return {};
}

// The member is required even when nothing is attached: an empty array passes, a missing one does
// not. Ids keep their order and repeats stay in, for the desk to judge.
std::vector<std::string> check_attachment_ids(const nlohmann::json& body, RequestIssues& issues) {
  const auto* v = member(body, "attachmentIds");
  std::vector<std::string> ids;
  if (!v || !v->is_array()) {
    issues.add("attachmentIds", "attachmentIds must be an array of attachment ids");
    return ids;
  }
  for (std::size_t i = 0; i < v->size(); ++i) {
    // Each bad element gets an issue under its own index, such as attachmentIds[1], and the loop
    // goes on to the rest.
    const auto& id = (*v)[i];
    if (id.is_string() && !id.get_ref<const std::string&>().empty())
      ids.push_back(id);
    else
      issues.add("attachmentIds[" + std::to_string(i) + "]",
                 "attachmentIds must be an array of attachment ids");
  }
  return ids;
}

}  // namespace

UploadUrlRequest check_upload_url_request(const nlohmann::json& body) {
  RequestIssues issues;
  UploadUrlRequest r;
  if (const auto* v = member(body, "filename"); is_text(v, 1, max_filename_length))
    r.filename = *v;
  else
    issues.add("filename", "filename must be 1 to 255 characters");

  // The JSON library holds a parsed non-negative integer as unsigned and a negative one as signed,
  // so the two are read apart. Fractions, texts and numbers above INT64_MAX leave `bytes` empty.
  const auto* size = member(body, "sizeBytes");
  std::optional<std::int64_t> bytes;
  if (size && size->is_number_unsigned() &&
      size->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
    bytes = static_cast<std::int64_t>(size->get<std::uint64_t>());
  else if (size && size->is_number_integer() && !size->is_number_unsigned())
    bytes = size->get<std::int64_t>();
  // Emptiness is tested before `bytes` is read. A size of -3 is an integer, so it gets the "at
  // least 1" message.
  if (!bytes)
    issues.add("sizeBytes", "sizeBytes must be an integer number of bytes");
  else if (*bytes < 1)
    issues.add("sizeBytes", "sizeBytes must be at least 1");
  else if (*bytes > max_attachment_bytes)
    issues.add("sizeBytes", "Attachments are limited to 50 MB; this file has " + megabytes(*bytes));
  else
    r.size_bytes = *bytes;

  if (const auto* v = member(body, "contentType"); is_content_type(v))
    r.content_type = *v;
  else
    issues.add("contentType", "contentType must be a non-empty media type");
  issues.throw_if_any();
  return r;
}

CreateTicketRequest check_create_ticket_request(const nlohmann::json& body) {
  RequestIssues issues;
  CreateTicketRequest r;
  if (const auto* v = member(body, "subject"); is_text(v, 1, max_subject_length))
    r.subject = *v;
  else
    issues.add("subject", "subject must be 1 to 80 characters");

  // The type is tested before get, which would throw a JSON error on a number instead of recording
  // an issue.
  if (const auto* v = member(body, "category"); v && v->is_string() && is_category(v->get<std::string>()))
    r.category = *v;
  else
    issues.add("category", "category must be one of bug, how_to, feature_request, billing, results");

  r.body = check_body(body, issues);

  // A missing projectId and a null one both mean a ticket without a project.
  if (const auto* v = member(body, "projectId"); v && !v->is_null()) {
    if (v->is_string() && !v->get_ref<const std::string&>().empty())
      r.project_id = v->get<std::string>();
    else
      issues.add("projectId", "projectId must be the id of one of your projects, or null");
  }

  r.attachment_ids = check_attachment_ids(body, issues);

  // Only the two named texts are copied, so other members the client sends are dropped. Both must
  // be present, but either may be empty.
  if (const auto* v = member(body, "diagnostics"); v && !v->is_null()) {
    if (v->is_object() && is_text(member(*v, "appVersion"), 0, SIZE_MAX) &&
        is_text(member(*v, "os"), 0, SIZE_MAX))
      r.diagnostics = {{"appVersion", (*v)["appVersion"]}, {"os", (*v)["os"]}};
    else
      issues.add("diagnostics", "diagnostics must be an object with the texts appVersion and os");
  }
  issues.throw_if_any();
  return r;
}

ReplyRequest check_reply_request(const nlohmann::json& body) {
  RequestIssues issues;
  ReplyRequest r;
  r.body = check_body(body, issues);
  r.attachment_ids = check_attachment_ids(body, issues);
  issues.throw_if_any();
  return r;
}

}  // namespace tessaray::cloud::support
