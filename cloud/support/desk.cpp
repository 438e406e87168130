/*
 * Carries out the support desk's operations by joining a ticket store, which holds the rows, with
 * an object store, which holds the attachments' bytes. A user's attachment starts as a row and a
 * signed upload address; a later ticket or reply names its id, and the ticket store is handed
 * arrived to test whether the bytes are there. Staff replies also go through post, but their files
 * are read and stored here first. User operations refuse by throwing, while staff_reply returns
 * its refusals as text. After a user's write, the ticket in the answer is read back from the
 * store.
 */
#include "cloud/support/desk.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

#include "cloud/common/text.hpp"
#include "cloud/common/time.hpp"
#include "cloud/crypto/hashing.hpp"
#include "cloud/projects/project_store.hpp"
#include "cloud/server/request_issues.hpp"
#include "cloud/support/records.hpp"
#include "cloud/support/requests.hpp"

namespace tessaray::cloud::support {
namespace {

// The key comes from the generated id alone, so two files with the same name cannot collide and
// the user's file name never reaches the object store's key.
std::string object_key_of(const std::string& attachment_id) { return "attachments/" + attachment_id; }

std::string author_name_of(const idp::Principal& user) { return user.name.empty() ? user.email : user.name; }

// Refuses a body whose attachment ids cannot go with the message, naming each one.
void throw_attachment_issues(const std::vector<AttachmentIssue>& issues) {
  // Problems are gathered first and thrown together, so one answer names every bad id. With no
  // issues nothing is thrown, which lets create_ticket and reply call this unconditionally.
  server::RequestIssues out;
  for (const auto& i : issues) {
    // The path points at the entry's place in the request: index 2 becomes attachmentIds[2].
    const auto path = "attachmentIds[" + std::to_string(i.index) + "]";
    switch (i.problem) {
      case AttachmentProblem::not_yours:
        out.add(path, path + " is not an attachment you uploaded");
        break;
      case AttachmentProblem::not_arrived:
        out.add(path, path + " has not been uploaded yet");
        break;
      case AttachmentProblem::already_used:
        out.add(path, path + " is already attached to a message");
        break;
    }
  }
  out.throw_if_any();
}

// Returns the error instead of throwing it, so the throw stays visible at each call.
server::ApiError ticket_not_found(const std::string& id) {
  return server::not_found("Ticket not found: " + id);
}

}  // namespace

// Both stores are held by reference and must outlive the desk. The database is kept beside the
// ticket store because create_ticket also looks up projects in it.
Desk::Desk(store::Database& db, blob::ObjectStore& objects, Lifetimes lifetimes)
    : db_(db), objects_(objects), lifetimes_(lifetimes), tickets_(db) {}

// The attachment's bytes sealed against its upload address, when all of them have arrived: the
// size is checked on the sealed copy, which cannot change any more.
std::optional<std::string> Desk::arrived(const AttachmentRow& a) {
  const auto key = objects_.seal(a.location, a.object_key);
  if (!key) return std::nullopt;
  // From here on the key that seal returned is used, not the row's own. The size must match the
  // declared one exactly: 999 bytes stored for a declared 1000 counts as not arrived.
  const auto info = objects_.stat(a.location, *key);
  if (!info || info->size != a.size_bytes) return std::nullopt;
  return key;
}

nlohmann::json Desk::ticket_json(const TicketRow& ticket) {
  return ticket_record(ticket, [this](const AttachmentRow& a) {
    // Signed anew for each answer, so a client that kept an old answer past the download lifetime
    // has to fetch the ticket again for a working address.
    return objects_.sign_download(a.location, a.object_key, lifetimes_.download).url;
  });
}

void Desk::remove_unattached() {
  // With the default lifetime of 24 hours, a run at noon uses noon of the day before as its
  // cutoff. The store returns the rows it took out, because their location and key are needed to
  // delete the bytes.
  const auto cutoff = common::iso_utc(std::chrono::system_clock::now() - lifetimes_.unattached);
  for (const auto& a : tickets_.remove_unattached(cutoff)) objects_.remove(a.location, a.object_key);
}

nlohmann::json Desk::attachment_upload(const idp::Principal& user, const nlohmann::json& body) {
  const auto req = check_upload_url_request(body);
  // Each new upload clears the ones left over (rarely more than a few).
  remove_unattached();
  AttachmentRow row{crypto::uuid_v4(),
                    user.user_id,
                    std::string(blob::support_location),
                    "",
                    req.filename,
                    req.size_bytes,
                    req.content_type,
                    common::iso_utc_now(),
                    std::nullopt};
  // The key is derived from the id generated in the initializer above, so it can only be filled in
  // now, and must be before the row is stored and the address signed.
  row.object_key = object_key_of(row.id);
  // The row goes in before the address is handed out, so the attachmentId the client receives
  // already names a stored row.
  tickets_.add_attachment(row);
  const auto address = objects_.sign_upload(row.location, row.object_key, row.content_type, row.size_bytes,
                                            std::nullopt, lifetimes_.upload);
  return {{"attachmentId", row.id}, {"uploadUrl", address.url}, {"expiresAt", address.expires_at}};
}

nlohmann::json Desk::create_ticket(const idp::Principal& user, const nlohmann::json& body) {
  const auto req = check_create_ticket_request(body);
  TicketRow ticket;
  if (req.project_id) {
    // The lookup includes the user's id, and a failed one is reported as a bad projectId field.
    // The single issue added makes throw_if_any throw, so project is set when it is read below.
    const auto project = projects::ProjectStore(db_).find(user.user_id, *req.project_id);
    if (!project) {
      server::RequestIssues issues;
      issues.add("projectId", "projectId must be the id of one of your projects, or null");
      issues.throw_if_any();
    }
    ticket.project_id = project->id;
    ticket.project_name = project->name;
  }
  // One reading of the clock serves the ticket's creation, its last activity and the first
  // message, so the three times agree exactly.
  const auto now = common::iso_utc_now();
  ticket.id = crypto::uuid_v4();
  ticket.user_id = user.user_id;
  ticket.subject = req.subject;
  ticket.category = req.category;
  ticket.status = status_open;
  ticket.diagnostics = req.diagnostics.dump();
  ticket.created_at = now;
  ticket.last_activity_at = now;
  const MessageRow first{
      crypto::uuid_v4(), std::string(author_user), author_name_of(user), req.body, now, {}};
  // The message's own attachment list stays empty; the ids travel separately and the store reports
  // those it cannot take. Any issue throws here, before the ticket is read back and dereferenced
  // unchecked below.
  throw_attachment_issues(tickets_.create(ticket, first, req.attachment_ids,
                                          [this](const AttachmentRow& a) { return arrived(a); }));
  return {{"ticket", ticket_json(*tickets_.find(user.user_id, ticket.id, false))}};
}

nlohmann::json Desk::list_tickets(const idp::Principal& user) {
  // Starting from an explicit array makes a user without tickets get [] and not null.
  auto list = nlohmann::json::array();
  for (const auto& t : tickets_.list(user.user_id)) list.push_back(summary_record(t));
  return {{"tickets", std::move(list)}};
}

nlohmann::json Desk::get_ticket(const idp::Principal& user, const std::string& ticket_id) {
  const auto ticket = tickets_.find(user.user_id, ticket_id, true);
  if (!ticket) throw ticket_not_found(ticket_id);
  return {{"ticket", ticket_json(*ticket)}};
}

nlohmann::json Desk::reply(const idp::Principal& user, const std::string& ticket_id,
                           const nlohmann::json& body) {
  // Looked up before the body is checked, so a reply to an unknown ticket is answered as not found
  // whatever its body holds.
  if (!tickets_.find(user.user_id, ticket_id, false)) throw ticket_not_found(ticket_id);
  const auto req = check_reply_request(body);
  const MessageRow message{crypto::uuid_v4(), std::string(author_user), author_name_of(user),
                           req.body,          common::iso_utc_now(),    {}};
  const auto posted = tickets_.post(
      user.user_id, ticket_id, message, req.attachment_ids,
      [this](const AttachmentRow& a) { return arrived(a); }, std::string(status_awaiting_us), false);
  // The ticket may have changed since the lookup above, so the result of post decides. Issues come
  // last, as they matter only for a ticket that exists and is still open to replies.
  if (!posted.found) throw ticket_not_found(ticket_id);
  if (posted.resolved) throw server::conflict("The ticket is resolved: file a new ticket for more help");
  throw_attachment_issues(posted.issues);
  const auto ticket = tickets_.find(user.user_id, ticket_id, false);
  // Searched by the id generated above, because another message may have been added in the
  // meantime and the last one need not be this one.
  const auto it = std::find_if(ticket->messages.begin(), ticket->messages.end(),
                               [&](const MessageRow& m) { return m.id == message.id; });
  return {{"message",
           message_record(*it,
                          [this](const AttachmentRow& a) {
                            return objects_.sign_download(a.location, a.object_key, lifetimes_.download).url;
                          })},
          {"ticket", ticket_json(*ticket)}};
}

nlohmann::json Desk::close_ticket(const idp::Principal& user, const std::string& ticket_id) {
  if (!tickets_.close(user.user_id, ticket_id, std::string(author_user))) throw ticket_not_found(ticket_id);
  return {{"ticket", ticket_json(*tickets_.find(user.user_id, ticket_id, false))}};
}

std::int64_t Desk::unread_count(const idp::Principal& user) { return tickets_.unread_count(user.user_id); }

std::expected<std::string, std::string> Desk::staff_reply(const StaffReply& reply) {
  if (reply.body.empty()) return std::unexpected("the reply needs a body");
  if (reply.author_name.empty()) return std::unexpected("the author's name must not be empty");
  const auto ticket = tickets_.find("", reply.ticket_id, false);
  if (!ticket) return std::unexpected("no ticket " + reply.ticket_id);
  // Checked early to spare reading and storing files for nothing; post reports the state again at
  // the moment of writing.
  if (ticket->status == status_resolved) return std::unexpected("ticket " + reply.ticket_id + " is resolved");

  // Every file is read before anything is stored, so a bad path leaves no trace.
  std::vector<std::pair<AttachmentRow, std::string>> files;
  for (const auto& path : reply.files) {
    // Binary mode keeps line endings untranslated, so the size taken from the content is the size
    // of the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("cannot read " + path.string());
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto content = bytes.str();
    const auto name = path.filename().string();
    // Counts characters, not bytes, and yields nothing for invalid UTF-8: é.txt counts as 5
    // although it takes 6 bytes.
    const auto length = common::utf8_length(name);
    if (!length || *length < 1 || *length > max_filename_length)
      return std::unexpected("the file name of " + path.string() + " must be 1 to 255 characters of UTF-8");
    if (content.empty()) return std::unexpected(path.string() + " is empty");
    AttachmentRow row{crypto::uuid_v4(),
                      std::nullopt,
                      std::string(blob::support_location),
                      "",
                      name,
                      static_cast<std::int64_t>(content.size()),
                      content_type_for(path),
                      common::iso_utc_now(),
                      std::nullopt};
    row.object_key = object_key_of(row.id);
    files.emplace_back(std::move(row), std::move(content));
  }
  std::vector<std::string> ids;
  // Walks all the files, including those whose bytes were not stored yet when a put fails partway.
  auto forget = [&] {
    for (const auto& [row, _] : files) objects_.remove(row.location, row.object_key);
  };
  for (const auto& [row, content] : files) {
    // Bytes before row: a row is added only once its content is stored, and its id joins the list
    // that post receives.
    if (!objects_.put_bytes(row.location, row.object_key, row.content_type, content)) {
      forget();
      return std::unexpected("cannot store " + row.filename);
    }
    tickets_.add_attachment(row);
    ids.push_back(row.id);
  }
  const MessageRow message{crypto::uuid_v4(), std::string(author_admin), reply.author_name,
                           reply.body,        common::iso_utc_now(),     {}};
  const auto posted = tickets_.post(
      "", reply.ticket_id, message, ids, [this](const AttachmentRow& a) { return arrived(a); },
      std::string(status_awaiting_user), reply.resolve);
  if (!posted.found || posted.resolved || !posted.issues.empty()) {
    forget();
    return std::unexpected(posted.found ? "ticket " + reply.ticket_id + " is resolved"
                                        : "no ticket " + reply.ticket_id);
  }
  return reply.resolve ? std::string(status_resolved) : std::string(status_awaiting_user);
}

std::string content_type_for(const std::filesystem::path& file) {
  static const std::map<std::string, std::string> types = {{".png", "image/png"},
                                                           {".jpg", "image/jpeg"},
                                                           {".jpeg", "image/jpeg"},
                                                           {".gif", "image/gif"},
                                                           {".pdf", "application/pdf"},
                                                           {".txt", "text/plain"},
                                                           {".log", "text/plain"},
                                                           {".csv", "text/csv"},
                                                           {".json", "application/json"},
                                                           {".zip", "application/zip"},
                                                           {".kmz", "application/vnd.google-earth.kmz"},
                                                           {".kml", "application/vnd.google-earth.kml+xml"}};
  auto ext = file.extension().string();
  // The table's keys are lower case, so report.PDF is looked up as .pdf. The parameter is unsigned
  // char because std::tolower is undefined for negative values, which a plain char can hold. An
  // unlisted or absent extension falls back to application/octet-stream.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  const auto it = types.find(ext);
  return it == types.end() ? "application/octet-stream" : it->second;
}

}  // namespace tessaray::cloud::support
