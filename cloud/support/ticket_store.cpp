/*
 * Keeps support tickets, their messages and attached files in three SQL tables and turns rows into
 * the structs that callers get. A file enters through add_attachment() with no message; later
 * create() or post() claims it, running check_attachments() before insert_message(), or
 * remove_unattached() deletes it. Operations that check before they write do both in one
 * transaction, and a refused call returns before its first write. Updates that name a ticket by id
 * alone rely on select_ticket() having matched the user first.
 */
#include "cloud/support/ticket_store.hpp"

#include <map>
#include <set>

#include "cloud/common/time.hpp"

namespace tessaray::cloud::support {
namespace {

// Includes the FROM and the joins, so callers append only WHERE and ORDER BY. read_ticket() reads
// by position, so a column added or moved here needs the same change there. The LEFT JOIN keeps
// tickets whose project is absent or deleted; COALESCE then falls back to the name stored with the
// ticket.
constexpr const char* ticket_columns =
    "t.id, t.user_id, t.subject, t.category, t.status, t.project_id, COALESCE(p.name, t.project_name),"
    " t.diagnostics, t.created_at, t.last_activity_at, t.closed_at, t.closed_by, t.unread_admin_reply,"
    " (SELECT COUNT(*) FROM support_messages m WHERE m.ticket_id = t.id), u.email"
    " FROM support_tickets t LEFT JOIN projects p ON p.id = t.project_id JOIN users u ON u.id = t.user_id";

// Has no FROM, so each query must name the table with the alias a. The order is the one
// read_attachment() expects.
constexpr const char* attachment_columns =
    "a.id, a.user_id, a.location, a.object_key, a.filename, a.size_bytes, a.content_type, a.created_at, "
    "a.message_id";

TicketRow read_ticket(const store::Statement& q) {
  TicketRow t;
  t.id = q.text(0);
  t.user_id = q.text(1);
  t.subject = q.text(2);
  t.category = q.text(3);
  t.status = q.text(4);
  t.project_id = q.optional_text(5);
  t.project_name = q.optional_text(6);
  t.diagnostics = q.text(7);
  t.created_at = q.text(8);
  t.last_activity_at = q.text(9);
  t.closed_at = q.optional_text(10);
  t.closed_by = q.optional_text(11);
  t.unread_admin_reply = q.integer(12) != 0;
  t.message_count = q.integer(13);
  t.user_email = q.text(14);
  return t;
}

// Fills the struct by position, so this order must match both the column list and the field order
// of AttachmentRow.
AttachmentRow read_attachment(const store::Statement& q) {
  return {q.text(0),    q.optional_text(1), q.text(2), q.text(3),         q.text(4),
          q.integer(5), q.text(6),          q.text(7), q.optional_text(8)};
}

// A ticket of this user, or of anyone when user_id is empty (the staff side).
std::optional<TicketRow> select_ticket(store::Connection& c, const std::string& user_id,
                                       const std::string& id) {
  auto q =
      c.prepare(std::string("SELECT ") + ticket_columns + " WHERE t.id = ? AND (? = '' OR t.user_id = ?)");
  // The user id is bound twice, once for the staff test and once for the comparison with the
  // owner.
  q.bind_all(id, user_id, user_id);
  if (!q.step()) return std::nullopt;
  return read_ticket(q);
}

// Checks every listed attachment: it belongs to `owner` (none: a staff file), its bytes have
// arrived, and no message has listed it yet (nor this one, earlier in the list). `keys` gets the
// key each one's bytes are kept under from now on.
std::vector<AttachmentIssue> check_attachments(store::Connection& c, const std::optional<std::string>& owner,
                                               const std::vector<std::string>& ids,
                                               const TicketStore::Arrived& arrived,
                                               std::vector<std::string>& keys) {
  // An issue carries the index in the request's list, and checking goes on after the first one so
  // that a caller learns of them together. Keys are added only for usable files, so `keys` lines
  // up with `ids` only when no issue is returned. For the list A, B, A with both files free and
  // arrived, the result is one issue, index 2, already_used.
  std::vector<AttachmentIssue> issues;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto q =
        c.prepare(std::string("SELECT ") + attachment_columns + " FROM support_attachments a WHERE a.id = ?");
    q.bind(1, ids[i]);
    if (!q.step()) {
      issues.push_back({i, AttachmentProblem::not_yours});
      continue;
    }
    const auto row = read_attachment(q);
    // Ownership is tested first, so another user's file gets the same answer as an unknown id,
    // even if it is already used. For staff the owner is none, which equals only a row without a
    // user. The arrival callback comes last, so it isn't called for a file that was refused for
    // another reason.
    if (row.user_id != owner)
      issues.push_back({i, AttachmentProblem::not_yours});
    else if (row.message_id || !seen.insert(row.id).second)
      issues.push_back({i, AttachmentProblem::already_used});
    else if (auto key = arrived(row))
      keys.push_back(std::move(*key));
    else
      issues.push_back({i, AttachmentProblem::not_arrived});
  }
  return issues;
}

// Expects checked attachments, with keys[i] belonging to attachment_ids[i]. The sequence number is
// computed within the INSERT as the ticket's highest plus one: a new ticket starts at 1, and after
// 1 and 2 comes 3. UNIQUE (ticket_id, seq) rejects a repeated number.
void insert_message(store::Connection& c, const std::string& ticket_id, const MessageRow& m,
                    const std::vector<std::string>& attachment_ids, const std::vector<std::string>& keys) {
  c.prepare(
       "INSERT INTO support_messages (id, ticket_id, seq, author, author_name, body, posted_at)"
       " VALUES (?, ?, (SELECT COALESCE(MAX(seq), 0) + 1 FROM support_messages WHERE ticket_id = ?), ?, ?, "
       "?, ?)")
      .bind_all(m.id, ticket_id, ticket_id, m.author, m.author_name, m.body, m.posted_at)
      .run();
  // Runs after the message is inserted, because message_id refers to that row. The list index
  // becomes the position that find() sorts by, and the stored key is replaced by the one the
  // arrival callback gave. The NULL condition keeps a claimed file with its first message.
  for (std::size_t i = 0; i < attachment_ids.size(); ++i)
    c.prepare(
         "UPDATE support_attachments SET message_id = ?, position = ?, object_key = ?"
         " WHERE id = ? AND message_id IS NULL")
        .bind_all(m.id, static_cast<std::int64_t>(i), keys[i], attachment_ids[i])
        .run();
}

}  // namespace

std::vector<store::Migration> TicketStore::migrations() {
  // Tables are created in the order of their references: tickets, messages, attachments.
  // project_id deliberately has no REFERENCES clause in this schema, so a ticket can outlive its
  // project. An attachment's user_id may be NULL, which marks a staff file.
  return {
      {"support", 1,
       "CREATE TABLE support_tickets ("
       " id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id), subject TEXT NOT NULL,"
       " category TEXT NOT NULL, status TEXT NOT NULL, project_id TEXT, project_name TEXT,"
       " diagnostics TEXT NOT NULL, created_at TEXT NOT NULL, last_activity_at TEXT NOT NULL,"
       " closed_at TEXT, closed_by TEXT, unread_admin_reply INTEGER NOT NULL DEFAULT 0);"
       "CREATE INDEX support_tickets_by_user ON support_tickets(user_id, last_activity_at);"
       "CREATE INDEX support_tickets_by_status ON support_tickets(status, last_activity_at);"
       "CREATE TABLE support_messages ("
       " id TEXT PRIMARY KEY, ticket_id TEXT NOT NULL REFERENCES support_tickets(id), seq INTEGER NOT NULL,"
       " author TEXT NOT NULL, author_name TEXT NOT NULL, body TEXT NOT NULL, posted_at TEXT NOT NULL,"
       " UNIQUE (ticket_id, seq));"
       "CREATE TABLE support_attachments ("
       " id TEXT PRIMARY KEY, user_id TEXT REFERENCES users(id), location TEXT NOT NULL,"
       " object_key TEXT NOT NULL, filename TEXT NOT NULL, size_bytes BIGINT NOT NULL,"
       " content_type TEXT NOT NULL, created_at TEXT NOT NULL,"
       " message_id TEXT REFERENCES support_messages(id), position INTEGER);"
       "CREATE INDEX support_attachments_by_message ON support_attachments(message_id, position);"}};
}

void TicketStore::add_attachment(const AttachmentRow& a) {
  db_.with([&](store::Connection& c) {
    // message_id and position are left out and stay NULL, which is the state that
    // check_attachments() and remove_unattached() treat as free.
    c.prepare(
         "INSERT INTO support_attachments (id, user_id, location, object_key, filename, size_bytes, "
         "content_type,"
         " created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .bind_all(a.id, a.user_id, a.location, a.object_key, a.filename, a.size_bytes, a.content_type,
                  a.created_at)
        .run();
  });
}

std::vector<AttachmentIssue> TicketStore::create(const TicketRow& t, const MessageRow& first,
                                                 const std::vector<std::string>& attachment_ids,
                                                 const Arrived& arrived) {
  return db_.transaction([&](store::Connection& c) {
    std::vector<std::string> keys;
    auto issues = check_attachments(c, t.user_id, attachment_ids, arrived, keys);
    if (!issues.empty()) return issues;
    // The closing columns are left NULL and the unread flag takes its default of 0. The ticket
    // goes in before its message, which refers to it.
    c.prepare(
         "INSERT INTO support_tickets (id, user_id, subject, category, status, project_id, project_name,"
         " diagnostics, created_at, last_activity_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind_all(t.id, t.user_id, t.subject, t.category, t.status, t.project_id, t.project_name,
                  t.diagnostics, t.created_at, t.last_activity_at)
        .run();
    insert_message(c, t.id, first, attachment_ids, keys);
    return issues;
  });
}

TicketStore::Posted TicketStore::post(const std::string& user_id, const std::string& ticket_id,
                                      const MessageRow& m, const std::vector<std::string>& attachment_ids,
                                      const Arrived& arrived, const std::string& new_status, bool close) {
  return db_.transaction([&](store::Connection& c) {
    Posted out;
    const auto ticket = select_ticket(c, user_id, ticket_id);
    if (!ticket) return out;
    out.found = true;
    // Tested before the attachments, so a reply to a resolved ticket is turned away without
    // calling the arrival callback.
    if (ticket->status == "resolved") {
      out.resolved = true;
      return out;
    }
    const bool staff = user_id.empty();
    std::vector<std::string> keys;
    // A user's message may list only files of the ticket's owner, and a staff message only files
    // without a user.
    out.issues = check_attachments(c, staff ? std::nullopt : std::optional(ticket->user_id), attachment_ids,
                                   arrived, keys);
    if (!out.issues.empty()) return out;
    insert_message(c, ticket_id, m, attachment_ids, keys);
    // An admin message sets the unread flag, while a user's message leaves it as it was. With
    // `close` true, new_status is ignored: an admin message posted at time T gives status
    // resolved, closed_at T, closed_by admin and unread 1. With `close` false the closing columns
    // keep their values.
    c.prepare(
         "UPDATE support_tickets SET status = ?, last_activity_at = ?,"
         " unread_admin_reply = CASE WHEN ? = 'admin' THEN 1 ELSE unread_admin_reply END,"
         " closed_at = CASE WHEN ? THEN ? ELSE closed_at END, closed_by = CASE WHEN ? THEN ? ELSE closed_by "
         "END"
         " WHERE id = ?")
        .bind_all(close ? std::string("resolved") : new_status, m.posted_at, m.author, close ? 1 : 0,
                  m.posted_at, close ? 1 : 0, m.author, ticket_id)
        .run();
    return out;
  });
}

bool TicketStore::close(const std::string& user_id, const std::string& ticket_id, const std::string& by) {
  return db_.transaction([&](store::Connection& c) {
    // The lookup is needed because the UPDATE below changes no row both for an unknown ticket and
    // for a resolved one. Only the first returns false; the second returns true and keeps its
    // closing and last activity times.
    if (!select_ticket(c, user_id, ticket_id)) return false;
    const auto now = common::iso_utc_now();
    c.prepare(
         "UPDATE support_tickets SET status = 'resolved', closed_at = ?, closed_by = ?, last_activity_at = ?"
         " WHERE id = ? AND status <> 'resolved'")
        .bind_all(now, by, now, ticket_id)
        .run();
    return true;
  });
}

std::optional<TicketRow> TicketStore::find(const std::string& user_id, const std::string& ticket_id,
                                           bool mark_read) {
  return db_.transaction([&](store::Connection& c) -> std::optional<TicketRow> {
    auto ticket = select_ticket(c, user_id, ticket_id);
    if (!ticket) return std::nullopt;
    // The flag is cleared in the table and in the returned copy, so the caller sees the ticket as
    // already read. An unflagged ticket costs no write.
    if (mark_read && ticket->unread_admin_reply) {
      c.prepare("UPDATE support_tickets SET unread_admin_reply = 0 WHERE id = ?").bind(1, ticket_id).run();
      ticket->unread_admin_reply = false;
    }
    auto q = c.prepare(
        "SELECT id, author, author_name, body, posted_at FROM support_messages WHERE ticket_id = ? ORDER BY "
        "seq");
    q.bind(1, ticket_id);
    // Maps a message id to its place in the list, so one query can bring the attachments of the
    // whole ticket instead of one query per message.
    std::map<std::string, std::size_t> index;
    while (q.step()) {
      // The size before the push is the index that the new message gets.
      index[q.text(0)] = ticket->messages.size();
      ticket->messages.push_back({q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), {}});
    }
    // The inner join leaves out unclaimed files, so message_id is set in each row here. The ticket
    // filter is the same as in the message query, which is why at() finds the id.
    auto a = c.prepare(std::string("SELECT ") + attachment_columns +
                       " FROM support_attachments a JOIN support_messages m ON m.id = a.message_id"
                       " WHERE m.ticket_id = ? ORDER BY m.seq, a.position");
    a.bind(1, ticket_id);
    while (a.step()) {
      auto row = read_attachment(a);
      // Reading message_id in the same statement as the move is fine: the target list is chosen
      // before push_back() takes the row's contents.
      ticket->messages[index.at(*row.message_id)].attachments.push_back(std::move(row));
    }
    return ticket;
  });
}

std::vector<TicketRow> TicketStore::list(const std::string& user_id) {
  return db_.with([&](store::Connection& c) {
    // Creation time and then id break ties, so tickets with equal activity times keep a stable
    // order between calls.
    auto q = c.prepare(std::string("SELECT ") + ticket_columns +
                       " WHERE t.user_id = ? ORDER BY t.last_activity_at DESC, t.created_at DESC, t.id");
    q.bind(1, user_id);
    std::vector<TicketRow> out;
    while (q.step()) out.push_back(read_ticket(q));
    return out;
  });
}

std::int64_t TicketStore::unread_count(const std::string& user_id) {
  return db_.with([&](store::Connection& c) {
    // Counts tickets, not replies: two unread staff replies on one ticket count as 1.
    auto q = c.prepare("SELECT COUNT(*) FROM support_tickets WHERE user_id = ? AND unread_admin_reply <> 0");
    q.bind(1, user_id);
    // COUNT yields one row even when nothing matches, so the result of step() needs no test.
    q.step();
    return q.integer(0);
  });
}

std::vector<TicketRow> TicketStore::open_tickets() {
  return db_.with([&](store::Connection& c) {
    auto q = c.prepare(std::string("SELECT ") + ticket_columns +
                       " WHERE t.status <> 'resolved' ORDER BY t.last_activity_at, t.id");
    std::vector<TicketRow> out;
    while (q.step()) out.push_back(read_ticket(q));
    return out;
  });
}

std::vector<AttachmentRow> TicketStore::remove_unattached(const std::string& cutoff) {
  return db_.transaction([&](store::Connection& c) {
    std::vector<AttachmentRow> old;
    // Times are compared as text, so `cutoff` must have the same format as the stored created_at.
    // A file announced exactly at the cutoff stays.
    auto q = c.prepare(std::string("SELECT ") + attachment_columns +
                       " FROM support_attachments a WHERE a.message_id IS NULL AND a.created_at < ?");
    q.bind(1, cutoff);
    while (q.step()) old.push_back(read_attachment(q));
    // A message may take one at this moment: only what is still free goes.
    std::erase_if(old, [&](const AttachmentRow& a) {
      // run() gives the number of deleted rows. A 0 means that the file was claimed or removed in
      // between, so it is dropped from the answer and the caller won't delete an object still in
      // use.
      return c.prepare("DELETE FROM support_attachments WHERE id = ? AND message_id IS NULL")
                 .bind_all(a.id)
                 .run() == 0;
    });
    return old;
  });
}

}  // namespace tessaray::cloud::support
