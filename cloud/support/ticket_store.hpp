#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cloud/store/migrations.hpp"

namespace tessaray::cloud::support {

// A file sent with a message: its object in the support location and what was announced for it.
// `user_id` is the uploader (none for files the staff attach); `message_id` is set once a message
// lists it, after which no other message may.
struct AttachmentRow {
  std::string id;
  std::optional<std::string> user_id;
  std::string location;
  std::string object_key;
  std::string filename;
  std::int64_t size_bytes = 0;
  std::string content_type;
  std::string created_at;
  std::optional<std::string> message_id;
};

struct MessageRow {
  std::string id;
  std::string author;  // "user" or "admin"
  std::string author_name;
  std::string body;
  std::string posted_at;
  std::vector<AttachmentRow> attachments;  // in the order the message listed them
};

struct TicketRow {
  std::string id;
  std::string user_id;
  std::string subject;
  std::string category;
  std::string status;
  std::optional<std::string> project_id;
  std::optional<std::string> project_name;  // the project's current name (as linked when deleted since)
  std::string diagnostics;                  // JSON text, "null" when none was sent
  std::string created_at;
  std::string last_activity_at;
  std::optional<std::string> closed_at;
  std::optional<std::string> closed_by;
  bool unread_admin_reply = false;
  std::int64_t message_count = 0;
  std::vector<MessageRow> messages;  // filled by find(), oldest first
  std::string user_email;            // filled for the staff listing
};

// Why an attachment id cannot go with a message.
enum class AttachmentProblem { not_yours, not_arrived, already_used };

struct AttachmentIssue {
  std::size_t index;
  AttachmentProblem problem;
};

// The support tables. Every read and write of the user side is scoped to one user: another
// user's ticket or attachment is indistinguishable from one that does not exist. The staff side
// (user_id empty) sees every ticket.
class TicketStore {
 public:
  // The key an attachment's bytes are kept under once a message lists it (sealed, so that its
  // upload address can no longer change them), or nothing when they have not arrived.
  using Arrived = std::function<std::optional<std::string>(const AttachmentRow&)>;

  explicit TicketStore(store::Database& db) : db_(db) {}
  static std::vector<store::Migration> migrations();

  void add_attachment(const AttachmentRow& row);

  // Inserts the ticket with its first message, claiming the listed attachments. Nothing is
  // written when an attachment cannot be claimed; the problems are returned instead.
  std::vector<AttachmentIssue> create(const TicketRow& ticket, const MessageRow& first,
                                      const std::vector<std::string>& attachment_ids, const Arrived& arrived);

  // Adds a message to a ticket (of `user_id`, or any ticket when it is empty) and sets the status
  // the message leads to. Empty when the ticket is not found; problems of attachments as above.
  struct Posted {
    bool found = false;
    bool resolved = false;  // the ticket was already resolved; nothing was written
    std::vector<AttachmentIssue> issues;
  };
  Posted post(const std::string& user_id, const std::string& ticket_id, const MessageRow& message,
              const std::vector<std::string>& attachment_ids, const Arrived& arrived,
              const std::string& new_status, bool close);

  // Resolves a ticket (idempotent: a resolved ticket keeps its first closing). False when not found.
  bool close(const std::string& user_id, const std::string& ticket_id, const std::string& by);

  // The ticket with its messages and attachments; `mark_read` clears its unread staff reply.
  std::optional<TicketRow> find(const std::string& user_id, const std::string& ticket_id, bool mark_read);
  // The user's tickets (without messages), latest activity first.
  std::vector<TicketRow> list(const std::string& user_id);
  std::int64_t unread_count(const std::string& user_id);
  // Staff: every ticket not resolved, oldest activity first, with the user's e-mail address.
  std::vector<TicketRow> open_tickets();

  // Deletes attachments that no message took and that were announced before `cutoff` (a UTC
  // timestamp), and answers them, so that their objects can go too.
  std::vector<AttachmentRow> remove_unattached(const std::string& cutoff);

 private:
  store::Database& db_;
};

}  // namespace tessaray::cloud::support
