/*
 * Keeps runs and their slices in the database and serves as the queue that workers draw from.
 * `create` stores a run with its slices as QUEUED, `claim_slice` hands the slices out one at a
 * time, and once a run has no QUEUED or RUNNING slice left `claim_join` hands out the run itself
 * to be finished. A claim writes a fresh token into the row, and renewals and results change that
 * row only while the token and an active status still match. A cancel, a delete or a newer claim
 * therefore makes a late worker's update match nothing, which it learns from a false answer.
 * Shared state is in the `runs` and `run_slices` tables, so steps that must agree with each other
 * run in one transaction.
 */
#include "cloud/runs/run_store.hpp"

#include "cloud/common/time.hpp"
#include "cloud/crypto/hashing.hpp"

namespace tessaray::cloud::runs {
namespace {

using nlohmann::json;

// Text that is not valid UTF-8 is written with replacement characters; the library's default
// handler would throw here and abort the statement being built.
std::string dump(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

// An absent column, text that does not parse and a stored `null` all come back as JSON null, so
// callers cannot tell them apart. Parsing reports errors by a discarded value, not by an
// exception.
json parse_or_null(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  auto v = json::parse(*text, nullptr, false);
  return v.is_discarded() ? json(nullptr) : v;
}

// `read_run` reads these by position, 0 to 17, so the order here and the indexes there must change
// together. The names carry the alias `r`, which every query using the list has to give to `runs`.
// `find_shared` appends one more column at position 18, which moves when a column is added here.
constexpr const char* run_columns =
    "r.id, r.project_id, r.user_id, r.number, r.name, r.params, r.inputs_snapshot, r.status, r.created_at,"
    " r.all_slices_completed_at, r.cancelled_at, r.failed_at, r.failure_reason, r.deleted_at, r.result_key,"
    " r.thumbnail_key, r.exports, r.sweep";

RunRow read_run(const store::Statement& q) {
  RunRow r;
  r.id = q.text(0);
  r.project_id = q.text(1);
  r.user_id = q.text(2);
  r.number = q.integer(3);
  r.name = q.text(4);
  r.params = parse_or_null(q.text(5));
  r.inputs_snapshot = parse_or_null(q.text(6));
  r.status = q.text(7);
  r.created_at = q.text(8);
  r.all_slices_completed_at = q.optional_text(9);
  r.cancelled_at = q.optional_text(10);
  r.failed_at = q.optional_text(11);
  r.failure_reason = q.optional_text(12);
  r.deleted_at = q.optional_text(13);
  r.result_key = q.optional_text(14);
  r.thumbnail_key = q.optional_text(15);
  // Anything but an array (a run not joined yet has NULL here) leaves the member as `RunRow`
  // initialises it.
  if (auto exports = parse_or_null(q.optional_text(16)); exports.is_array()) r.exports = std::move(exports);
  r.sweep = parse_or_null(q.optional_text(17));
  return r;
}

// Positions 0 to 8 for `read_slice`; `claim_join` appends the boundary as position 9. The names
// have no alias, so the list suits queries on `run_slices` alone: joined with `runs`, names such
// as `id` and `status` would be ambiguous.
constexpr const char* slice_columns =
    "id, run_id, plot_index, status, started_at, completed_at, failure_reason, result_key, figures";

SliceRow read_slice(const store::Statement& q) {
  return {q.text(0),          q.text(1),          static_cast<int>(q.integer(2)),
          q.text(3),          q.optional_text(4), q.optional_text(5),
          q.optional_text(6), q.optional_text(7), parse_or_null(q.optional_text(8))};
}

// A live run of a live project of the user.
std::optional<RunRow> select_live(store::Connection& c, const std::string& user_id,
                                  const std::string& project_id, const std::string& run_id) {
  // A wrong id, another user's run, a deleted run and a deleted project all end as the same empty
  // answer, so callers can only report "not found".
  auto q = c.prepare(std::string("SELECT ") + run_columns +
                     " FROM runs r JOIN projects p ON p.id = r.project_id"
                     " WHERE r.id = ? AND r.project_id = ? AND r.user_id = ? AND r.deleted_at IS NULL"
                     " AND p.deleted_at IS NULL");
  q.bind_all(run_id, project_id, user_id);
  if (!q.step()) return std::nullopt;
  return read_run(q);
}

// Cancels a run that is still active, with its unfinished slices. In a row_locks transaction:
// the unfinished slices are locked first, in plot order, and the run after them, the order in
// which a claim takes them (a slice, then its run), so that a cancel and a claim never wait for
// each other in a circle. A claim that holds a slice finishes first; its slice is then cancelled
// here with the others.
void cancel_active(store::Connection& c, const std::string& run_id, const std::string& now) {
  if (c.dialect() == store::Dialect::postgresql) {
    auto lock = c.prepare(
        "SELECT id FROM run_slices WHERE run_id = ? AND status IN ('QUEUED', 'RUNNING') ORDER BY plot_index"
        " FOR UPDATE");
    lock.bind(1, run_id);
    // The rows themselves are not needed; stepping through to the end is what takes the lock on
    // each of them.
    while (lock.step()) {
    }
  }
  // The run's own update decides whether there is anything to cancel: for a run already DONE,
  // FAILED or CANCELLED it changes 0 rows, and the slices are left alone too. Clearing
  // `join_token` takes the join away from a worker in the middle of it, since `renew_join` and
  // `finish_run_done` compare that token.
  if (c.prepare("UPDATE runs SET status = 'CANCELLED', cancelled_at = ?, joining = 0, join_token = NULL"
                " WHERE id = ? AND status IN ('QUEUED', 'RUNNING')")
          .bind_all(now, run_id)
          .run() == 1)
    c.prepare(
         "UPDATE run_slices SET status = 'CANCELLED', lease_token = NULL WHERE run_id = ?"
         " AND status IN ('QUEUED', 'RUNNING')")
        .bind(1, run_id)
        .run();
}

// What a claim adds on a database where claimers run side by side: lock the chosen row of
// `table` and pass over rows another claimer holds. A row another transaction changed since the
// claim's statement started is read again as committed, and left when it no longer qualifies.
std::string skip_locked(store::Connection& c, const char* table) {
  if (c.dialect() != store::Dialect::postgresql) return "";  // SQLite: the write transaction is enough
  // The claims join several tables. Naming one in OF keeps the lock to that table's row; without
  // it the project's row would be locked as well, and SKIP LOCKED would then pass over other work
  // of the same project.
  return std::string(" FOR UPDATE OF ") + table + " SKIP LOCKED";
}

}  // namespace

// The SQL below spells the same pair out as 'QUEUED' and 'RUNNING'; a new active status has to be
// added in both places.
bool is_active(const std::string& status) { return status == state::queued || status == state::running; }

// Versions 2 to 4 only add columns, so rows written before them hold NULL there, or 0 for the two
// attempt counters. Readers must accept that, as the claims do by treating a NULL lease time as
// run out.
std::vector<store::Migration> RunStore::migrations() {
  return {{"runs", 1,
           "CREATE TABLE runs ("
           " id TEXT PRIMARY KEY, project_id TEXT NOT NULL REFERENCES projects(id),"
           " user_id TEXT NOT NULL REFERENCES users(id), number INTEGER NOT NULL, name TEXT NOT NULL,"
           " params TEXT NOT NULL, inputs_snapshot TEXT NOT NULL, idempotency_key TEXT NOT NULL,"
           " status TEXT NOT NULL, created_at TEXT NOT NULL, all_slices_completed_at TEXT, cancelled_at TEXT,"
           " failed_at TEXT, failure_reason TEXT, deleted_at TEXT,"
           // 1 while a worker is joining the slices into the run's result
           " joining INTEGER NOT NULL DEFAULT 0,"
           " result_key TEXT, thumbnail_key TEXT,"
           " UNIQUE (user_id, project_id, idempotency_key), UNIQUE (project_id, number));"
           "CREATE INDEX runs_by_project ON runs(project_id, deleted_at, created_at);"
           "CREATE INDEX runs_by_status ON runs(status);"
           "CREATE TABLE run_slices ("
           " id TEXT PRIMARY KEY, run_id TEXT NOT NULL REFERENCES runs(id), plot_index INTEGER NOT NULL,"
           " boundary TEXT NOT NULL, status TEXT NOT NULL, started_at TEXT, completed_at TEXT,"
           " failure_reason TEXT, result_key TEXT, UNIQUE (run_id, plot_index));"
           "CREATE INDEX run_slices_by_status ON run_slices(status, run_id);"},
          // the exports written at the join: [{kind, key, contentType, sizeBytes}]
          {"runs", 2, "ALTER TABLE runs ADD COLUMN exports TEXT;"},
          // Leases: the worker computing a slice (or joining a run) holds it until lease_until
          // (milliseconds since 1970) and renews it while it works; a lease that ran out is
          // taken up by another worker. Results are stored only under the current token.
          {"runs", 3,
           "ALTER TABLE run_slices ADD COLUMN lease_owner TEXT;"
           "ALTER TABLE run_slices ADD COLUMN lease_token TEXT;"
           "ALTER TABLE run_slices ADD COLUMN lease_until BIGINT;"
           "ALTER TABLE run_slices ADD COLUMN attempts INTEGER NOT NULL DEFAULT 0;"
           "ALTER TABLE runs ADD COLUMN join_owner TEXT;"
           "ALTER TABLE runs ADD COLUMN join_token TEXT;"
           "ALTER TABLE runs ADD COLUMN join_until BIGINT;"
           "ALTER TABLE runs ADD COLUMN join_attempts INTEGER NOT NULL DEFAULT 0;"},
          // Sweeps: the run's lists and plots, and each variant's figures in its slice.
          {"runs", 4,
           "ALTER TABLE runs ADD COLUMN sweep TEXT;"
           "ALTER TABLE run_slices ADD COLUMN figures TEXT;"}};
}

// Answers the run and whether it is new. A repeated key of a live run returns that run as first
// stored: the name, parameters and sweep of the second request are neither compared nor saved.
RunStore::Created RunStore::create(const NewRun& n) {
  // Creations in one project run one after another, behind a lock on the project's row: the
  // second of two with the same key finds the first one's run, and each takes its own number.
  return db_.transaction(store::Isolation::row_locks, [&](store::Connection& c) -> Created {
    {
      auto lock =
          c.prepare(std::string("SELECT id FROM projects WHERE id = ?") + std::string(store::for_update(c)));
      lock.bind(1, n.project_id);
      // Stepping runs the SELECT and so takes the lock; the row's content is not used. The
      // transaction holds the lock until it ends, which covers the key lookup, the numbering and
      // the inserts below.
      while (lock.step()) {
      }
    }
    {
      // Deleted runs are looked up as well, because the UNIQUE constraint on the key covers their
      // rows too. The new key such a run is given contains its own id, so several deleted runs
      // that once had the same key do not collide.
      auto q = c.prepare(std::string("SELECT ") + run_columns +
                         " FROM runs r WHERE r.user_id = ? AND r.project_id = ? AND r.idempotency_key = ?");
      q.bind_all(n.user_id, n.project_id, n.idempotency_key);
      if (q.step()) {
        RunRow found = read_run(q);
        if (!found.deleted_at) return {std::move(found), false};
        // Only live runs are replayed. A deleted run gives its key up (the key is unique per user
        // and project), so the request creates a new run.
        c.prepare("UPDATE runs SET idempotency_key = 'deleted:' || id WHERE id = ?").bind(1, found.id).run();
      }
    }
    std::int64_t number = 1;
    {
      // Soft-deleted runs still count, so a number is not handed out twice: with runs 1, 2 and 3
      // of which 3 is deleted, the next is 4. A project without runs has no maximum, and COALESCE
      // makes its first number 1.
      auto q = c.prepare("SELECT COALESCE(MAX(number), 0) + 1 FROM runs WHERE project_id = ?");
      q.bind(1, n.project_id);
      if (q.step()) number = q.integer(0);
    }
    RunRow r;
    r.id = crypto::uuid_v4();
    r.project_id = n.project_id;
    r.user_id = n.user_id;
    r.number = number;
    r.name = n.name;
    r.params = n.params;
    r.inputs_snapshot = n.inputs_snapshot;
    r.status = state::queued;
    r.created_at = common::iso_utc_now();
    // Stays empty for a plain run so that the column becomes SQL NULL. `find_shared` and
    // `claim_join` tell the two sorts of run apart by NULL, and the text `null` would count as a
    // sweep.
    std::optional<std::string> sweep;
    if (n.sweep.is_array()) {
      // The plots are kept beside the lists because the slices of a sweep stand for variants, not
      // plots, and have no boundary of their own.
      r.sweep = {{"vary", n.sweep}, {"boundaries", n.boundaries}};
      sweep = dump(r.sweep);
    }
    // The run and its slices must become visible together. A worker that saw the run without
    // slices would find nothing QUEUED or RUNNING under it, and `claim_join` would take it as
    // ready to finish.
    c.prepare(
         "INSERT INTO runs (id, project_id, user_id, number, name, params, inputs_snapshot, idempotency_key,"
         " status, created_at, sweep) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind_all(r.id, r.project_id, r.user_id, r.number, r.name, dump(r.params), dump(r.inputs_snapshot),
                  n.idempotency_key, r.status, r.created_at, sweep)
        .run();
    if (n.sweep.is_array()) {
      // One slice per variant; the plots are the run's, in its sweep member.
      std::size_t variants = 1;
      // Every combination is one variant: lists of 3 and 2 values give 6 slices. Each entry must
      // already have its `values` member, since looking up a missing member of a const JSON object
      // is undefined.
      for (const auto& v : n.sweep) variants *= v["values"].size();
      // `plot_index` holds the variant's number here, from 0 to variants - 1.
      for (std::size_t k = 0; k < variants; ++k)
        c.prepare(
             "INSERT INTO run_slices (id, run_id, plot_index, boundary, status) VALUES (?, ?, ?, 'null', "
             "'QUEUED')")
            .bind_all(crypto::uuid_v4(), r.id, static_cast<std::int64_t>(k))
            .run();
      return {std::move(r), true};
    }
    int index = 0;
    // `plot_index` is the boundary's position in the list as given. An empty list creates a run
    // without slices, which `claim_join` can take at once.
    for (const auto& boundary : n.boundaries) {
      c.prepare(
           "INSERT INTO run_slices (id, run_id, plot_index, boundary, status) VALUES (?, ?, ?, ?, 'QUEUED')")
          .bind_all(crypto::uuid_v4(), r.id, index++, dump(boundary))
          .run();
    }
    return {std::move(r), true};
  });
}

std::optional<RunRow> RunStore::find(const std::string& user_id, const std::string& project_id,
                                     const std::string& run_id) {
  return db_.with([&](store::Connection& c) { return select_live(c, user_id, project_id, run_id); });
}

// Finds a run by its id alone, with no user or project given, and only once its layout is
// finished.
std::optional<RunStore::Shared> RunStore::find_shared(const std::string& run_id) {
  return db_.with([&](store::Connection& c) -> std::optional<Shared> {
    auto q = c.prepare(std::string("SELECT ") + run_columns +
                       ", p.name FROM runs r JOIN projects p ON p.id = r.project_id"
                       // a sweep has no layout result to show
                       " WHERE r.id = ? AND r.status = 'DONE' AND r.sweep IS NULL AND r.deleted_at IS NULL"
                       " AND p.deleted_at IS NULL");
    q.bind(1, run_id);
    if (!q.step()) return std::nullopt;
    // Position 18 is the project's name, directly after the 18 run columns.
    return Shared{read_run(q), q.text(18)};
  });
}

// Ordered by index, so for a sweep the slice at position k is variant k. An unknown run gives an
// empty list; ownership is not checked here, so callers look the run up with `find` first.
std::vector<SliceRow> RunStore::slices(const std::string& run_id) {
  return db_.with([&](store::Connection& c) {
    auto q = c.prepare(std::string("SELECT ") + slice_columns +
                       " FROM run_slices WHERE run_id = ? ORDER BY plot_index");
    q.bind(1, run_id);
    std::vector<SliceRow> out;
    while (q.step()) out.push_back(read_slice(q));
    return out;
  });
}

// False means only that the user has no such live run. A run that has already ended gives true and
// stays as it is, so cancelling twice is harmless. The lookup and the cancel share a transaction,
// so the run cannot be deleted between them.
bool RunStore::cancel(const std::string& user_id, const std::string& project_id, const std::string& run_id) {
  return db_.transaction(store::Isolation::row_locks, [&](store::Connection& c) {
    if (!select_live(c, user_id, project_id, run_id)) return false;
    cancel_active(c, run_id, common::iso_utc_now());
    return true;
  });
}

// The rows stay in the tables and only drop out of the queries that ask for `deleted_at IS NULL`.
// A second delete no longer finds the run and answers false.
bool RunStore::soft_delete(const std::string& user_id, const std::string& project_id,
                           const std::string& run_id) {
  return db_.transaction(store::Isolation::row_locks, [&](store::Connection& c) {
    if (!select_live(c, user_id, project_id, run_id)) return false;
    const auto now = common::iso_utc_now();
    // Active work is cancelled first, because the claims do not look at a run's `deleted_at`: a
    // deleted run left QUEUED would still be computed.
    cancel_active(c, run_id, now);
    c.prepare("UPDATE runs SET deleted_at = ? WHERE id = ?").bind_all(now, run_id).run();
    return true;
  });
}

std::vector<RunRow> RunStore::list(const std::string& project_id) {
  return db_.with([&](store::Connection& c) {
    // `created_at` is text, so this order relies on all times being written in one format. The
    // number settles runs created at the same moment.
    auto q = c.prepare(std::string("SELECT ") + run_columns +
                       " FROM runs r WHERE r.project_id = ? AND r.deleted_at IS NULL"
                       " ORDER BY r.created_at DESC, r.number DESC");
    q.bind(1, project_id);
    std::vector<RunRow> out;
    while (q.step()) out.push_back(read_run(q));
    return out;
  });
}

ProjectRunDigest RunStore::digest(const std::string& project_id) {
  return db_.with([&](store::Connection& c) {
    ProjectRunDigest d;
    {
      // An aggregate without GROUP BY gives one row even when nothing matches: the count is then 0
      // and the maximum NULL, which leaves `last_run_at` empty.
      auto q =
          c.prepare("SELECT COUNT(*), MAX(created_at) FROM runs WHERE project_id = ? AND deleted_at IS NULL");
      q.bind(1, project_id);
      if (q.step()) {
        d.count = q.integer(0);
        d.last_run_at = q.optional_text(1);
      }
    }
    // This may be an older run than the one behind `last_run_at`: if run 5 is still queued and run
    // 4 has a thumbnail, the time is that of run 5 and the picture that of run 4.
    auto q = c.prepare(
        "SELECT thumbnail_key FROM runs WHERE project_id = ? AND deleted_at IS NULL AND thumbnail_key IS NOT "
        "NULL"
        " ORDER BY created_at DESC, number DESC LIMIT 1");
    q.bind(1, project_id);
    if (q.step()) d.newest_thumbnail_key = q.text(0);
    return d;
  });
}

// ---- the queue ---------------------------------------------------------------------------------
// Every claim runs in a write transaction. On SQLite that transaction already serialises the
// claimers; on PostgreSQL (row_locks) the chosen row is locked and rows other claimers hold are
// skipped, so claimers do not wait for each other. Renewals and results are single conditional
// updates, checked by their row counts: one that finds its lease gone changes nothing.

void RunStore::release_leases(const std::string& owner) {
  // Gives back at once what `owner` holds, where other workers would otherwise wait for the leases
  // to run out. The tokens are cleared too, so a late result of the old holder is refused. The
  // attempt counters stay, and the next claim counts on from them.
  db_.transaction(store::Isolation::row_locks, [&](store::Connection& c) {
    c.prepare(
         "UPDATE run_slices SET status = 'QUEUED', started_at = NULL, lease_owner = NULL, lease_token = NULL,"
         " lease_until = NULL WHERE status = 'RUNNING' AND lease_owner = ?"
         " AND run_id IN (SELECT id FROM runs WHERE status IN ('QUEUED', 'RUNNING'))")
        .bind(1, owner)
        .run();
    c.prepare(
         "UPDATE runs SET joining = 0, join_owner = NULL, join_token = NULL, join_until = NULL"
         " WHERE joining = 1 AND join_owner = ?")
        .bind(1, owner)
        .run();
  });
}

// Only looks and reserves nothing, so a claim made after a true answer can still come back empty.
// The conditions repeat those of `claim_slice` and `claim_join` and must change with them;
// otherwise work could be overlooked, or reported when no claim will take it.
bool RunStore::work_waiting(std::int64_t now_ms) {
  return db_.with([&](store::Connection& c) {
    auto slices = c.prepare(
        "SELECT 1 FROM run_slices s JOIN runs r ON r.id = s.run_id JOIN projects p ON p.id = r.project_id"
        " WHERE (s.status = 'QUEUED' OR (s.status = 'RUNNING' AND (s.lease_until IS NULL OR s.lease_until < "
        "?)))"
        " AND r.status IN ('QUEUED', 'RUNNING') AND p.deleted_at IS NULL LIMIT 1");
    slices.bind(1, now_ms);
    if (slices.step()) return true;
    auto joins = c.prepare(
        "SELECT 1 FROM runs r WHERE r.status IN ('QUEUED', 'RUNNING')"
        " AND (r.joining = 0 OR r.join_until IS NULL OR r.join_until < ?)"
        " AND NOT EXISTS (SELECT 1 FROM run_slices s WHERE s.run_id = r.id AND s.status IN ('QUEUED', "
        "'RUNNING'))"
        " LIMIT 1");
    joins.bind(1, now_ms);
    return joins.step();
  });
}

// Takes the oldest run's slices first, in index order, and answers nothing when no slice is free.
// `now` is the time recorded in the row, while `lease.now_ms` is what decides whether another
// lease has run out.
std::optional<SliceTask> RunStore::claim_slice(const Lease& lease, const std::string& now) {
  return db_.transaction(store::Isolation::row_locks, [&](store::Connection& c) -> std::optional<SliceTask> {
    auto q =
        c.prepare(std::string("SELECT s.id, s.run_id, r.user_id, s.plot_index, s.boundary, r.params, "
                              "s.attempts, r.sweep FROM run_slices s"
                              " JOIN runs r ON r.id = s.run_id JOIN projects p ON p.id = r.project_id"
                              // queued, or its worker's lease ran out (a slice from before leases has none)
                              " WHERE (s.status = 'QUEUED' OR (s.status = 'RUNNING' AND (s.lease_until IS "
                              "NULL OR s.lease_until < ?)))"
                              // a deleted project's runs are not worth computing
                              " AND r.status IN ('QUEUED', 'RUNNING') AND p.deleted_at IS NULL"
                              " ORDER BY r.created_at, r.id, s.plot_index LIMIT 1") +
                  skip_locked(c, "s"));
    // The comparison is strict: a lease until 5000 still holds at 5000 and is free from 5001.
    q.bind(1, lease.now_ms);
    if (!q.step()) return std::nullopt;
    SliceTask t{q.text(0),
                q.text(1),
                q.text(2),
                static_cast<int>(q.integer(3)),
                parse_or_null(q.text(4)),
                parse_or_null(q.text(5))};
    // The counter was read before the update below raises it, so adding 1 gives the value that
    // will be stored: 0 becomes attempt 1 on the first claim.
    t.attempt = static_cast<int>(q.integer(6)) + 1;
    t.sweep = parse_or_null(q.optional_text(7));
    // A new token for each claim shuts out the previous holder: its renewals and results still
    // carry the old token and no longer match the row.
    t.lease_token = crypto::uuid_v4();
    c.prepare(
         "UPDATE run_slices SET status = 'RUNNING', started_at = ?, lease_owner = ?, lease_token = ?,"
         " lease_until = ?, attempts = attempts + 1 WHERE id = ?")
        .bind_all(now, lease.owner, t.lease_token, lease.until_ms, t.slice_id)
        .run();
    // Takes effect with the run's first claimed slice; later claims find the run RUNNING already.
    c.prepare("UPDATE runs SET status = 'RUNNING' WHERE id = ? AND status = 'QUEUED'")
        .bind(1, t.run_id)
        .run();
    return t;
  });
}

// Takes a run whose slices have all ended. FAILED and CANCELLED slices count as ended too, so the
// caller has to look at the status of each slice it is given.
std::optional<JoinInput> RunStore::claim_join(const Lease& lease) {
  return db_.transaction(store::Isolation::row_locks, [&](store::Connection& c) -> std::optional<JoinInput> {
    auto q = c.prepare(
        std::string(
            "SELECT r.id, r.user_id, r.name, r.number, r.created_at, r.params, p.name, r.sweep IS NOT "
            "NULL FROM runs r"
            " JOIN projects p ON p.id = r.project_id WHERE r.status IN ('QUEUED', 'RUNNING')"
            " AND (r.joining = 0 OR r.join_until IS NULL OR r.join_until < ?)"
            " AND NOT EXISTS (SELECT 1 FROM run_slices s WHERE s.run_id = r.id AND s.status IN "
            "('QUEUED', 'RUNNING'))"
            " ORDER BY r.created_at, r.id LIMIT 1") +
        skip_locked(c, "r"));
    q.bind(1, lease.now_ms);
    if (!q.step()) return std::nullopt;
    // The columns are not taken in order: the project's name is at position 6 and goes in before
    // the parameters from position 5. The empty slice list and the empty array are filled below.
    JoinInput in{q.text(0),    q.text(1),     q.text(2),
                 q.integer(3), q.text(4),     q.text(6),
                 {},           json::array(), parse_or_null(q.text(5))};
    in.lease_token = crypto::uuid_v4();
    in.sweep = q.integer(7) != 0;
    // The status is set here as well because a run without slices was never moved out of QUEUED by
    // `claim_slice`.
    c.prepare(
         "UPDATE runs SET joining = 1, status = 'RUNNING', join_owner = ?, join_token = ?, join_until = ?,"
         " join_attempts = join_attempts + 1 WHERE id = ?")
        .bind_all(lease.owner, in.lease_token, lease.until_ms, in.run_id)
        .run();
    auto s = c.prepare(std::string("SELECT ") + slice_columns +
                       ", boundary FROM run_slices WHERE run_id = ? ORDER BY plot_index");
    s.bind(1, in.run_id);
    while (s.step()) {
      in.slices.push_back(read_slice(s));
      // Slices and boundaries grow together, so the same index in both means the same plot. The
      // slices of a sweep give null here.
      in.boundaries.push_back(parse_or_null(s.text(9)));
    }
    return in;
  });
}

// False tells the worker that the slice is no longer its own: claimed again, finished, or its run
// ended. The old lease time is not compared, so a worker that renews late keeps the slice as long
// as nobody else has claimed it.
bool RunStore::renew_slice(const std::string& slice_id, const std::string& token, std::int64_t until_ms) {
  return db_.with([&](store::Connection& c) {
    return c.prepare(
                "UPDATE run_slices SET lease_until = ? WHERE id = ? AND lease_token = ? AND status = "
                "'RUNNING'"
                " AND run_id IN (SELECT id FROM runs WHERE status IN ('QUEUED', 'RUNNING'))")
               .bind_all(until_ms, slice_id, token)
               .run() == 1;
  });
}

// Works as `renew_slice` does, for the run being joined. After a cancel the token is NULL, which
// equals no token, so the answer is false.
bool RunStore::renew_join(const std::string& run_id, const std::string& token, std::int64_t until_ms) {
  return db_.with([&](store::Connection& c) {
    return c.prepare(
                "UPDATE runs SET join_until = ? WHERE id = ? AND join_token = ? AND status IN ('QUEUED', "
                "'RUNNING')")
               .bind_all(until_ms, run_id, token)
               .run() == 1;
  });
}

// Compares the token and the statuses but not the lease time: a lease that ran out still counts as
// held until another worker claims the slice.
bool RunStore::slice_held(const std::string& slice_id, const std::string& token) {
  return db_.with([&](store::Connection& c) {
    auto q = c.prepare(
        "SELECT 1 FROM run_slices s JOIN runs r ON r.id = s.run_id WHERE s.id = ? AND s.lease_token = ?"
        " AND s.status = 'RUNNING' AND r.status IN ('QUEUED', 'RUNNING')");
    q.bind_all(slice_id, token);
    return q.step();
  });
}

bool RunStore::join_held(const std::string& run_id, const std::string& token) {
  return db_.with([&](store::Connection& c) {
    auto q =
        c.prepare("SELECT 1 FROM runs WHERE id = ? AND join_token = ? AND status IN ('QUEUED', 'RUNNING')");
    q.bind_all(run_id, token);
    return q.step();
  });
}

// An unknown id gives an empty string, as it does in `run_status`.
std::string RunStore::slice_status(const std::string& slice_id) {
  return db_.with([&](store::Connection& c) {
    auto q = c.prepare("SELECT status FROM run_slices WHERE id = ?");
    q.bind(1, slice_id);
    return q.step() ? q.text(0) : std::string{};
  });
}

std::string RunStore::run_status(const std::string& run_id) {
  return db_.with([&](store::Connection& c) {
    auto q = c.prepare("SELECT status FROM runs WHERE id = ?");
    q.bind(1, run_id);
    return q.step() ? q.text(0) : std::string{};
  });
}

// The id is the primary key, so at most one row changes. False means that nothing was stored and
// that `result_key` is recorded nowhere. The token stays in the row, but the status is no longer
// RUNNING, so a repeated call answers false too.
bool RunStore::finish_slice_done(const std::string& slice_id, const std::string& token,
                                 const std::string& result_key, const std::string& now) {
  return db_.with([&](store::Connection& c) {
    return c.prepare(
                "UPDATE run_slices SET status = 'DONE', completed_at = ?, result_key = ?, lease_until = NULL"
                " WHERE id = ? AND status = 'RUNNING' AND lease_token = ?")
               .bind_all(now, result_key, slice_id, token)
               .run() == 1;
  });
}

// A variant's outcome is its figures, held in the row itself. `result_key` stays NULL, so
// `take_slice_results` returns nothing for such a slice.
bool RunStore::finish_variant_done(const std::string& slice_id, const std::string& token, const json& figures,
                                   const std::string& now) {
  return db_.with([&](store::Connection& c) {
    return c.prepare(
                "UPDATE run_slices SET status = 'DONE', completed_at = ?, figures = ?, lease_until = NULL"
                " WHERE id = ? AND status = 'RUNNING' AND lease_token = ?")
               .bind_all(now, dump(figures), slice_id, token)
               .run() == 1;
  });
}

// Final for this slice, since the claims look only at QUEUED and RUNNING ones. The run's status is
// not touched; once its other slices have ended, the run goes to `claim_join`.
bool RunStore::finish_slice_failed(const std::string& slice_id, const std::string& token,
                                   const std::string& reason, const std::string& now) {
  return db_.with([&](store::Connection& c) {
    return c.prepare(
                "UPDATE run_slices SET status = 'FAILED', completed_at = ?, failure_reason = ?, lease_until "
                "= NULL"
                " WHERE id = ? AND status = 'RUNNING' AND lease_token = ?")
               .bind_all(now, reason, slice_id, token)
               .run() == 1;
  });
}

// The status and the token are checked in the same statement that sets DONE, so of a cancel and a
// finish arriving together only one takes effect.
bool RunStore::finish_run_done(const std::string& run_id, const std::string& token,
                               const std::string& result_key, const std::optional<std::string>& thumbnail_key,
                               const json& exports, const std::string& now) {
  return db_.with([&](store::Connection& c) {
    return c.prepare(
                "UPDATE runs SET status = 'DONE', all_slices_completed_at = ?, result_key = ?,"
                " thumbnail_key = ?, exports = ?, joining = 0, join_until = NULL"
                " WHERE id = ? AND status IN ('QUEUED', 'RUNNING') AND join_token = ?")
               .bind_all(now, result_key, thumbnail_key, dump(exports), run_id, token)
               .run() == 1;
  });
}

// A sweep has no result object or thumbnail: their keys stay NULL and the exports are an empty
// list. The checks are those of `finish_run_done`.
bool RunStore::finish_sweep_done(const std::string& run_id, const std::string& token,
                                 const std::string& now) {
  return db_.with([&](store::Connection& c) {
    return c.prepare(
                "UPDATE runs SET status = 'DONE', all_slices_completed_at = ?, exports = '[]', joining = 0,"
                " join_until = NULL WHERE id = ? AND status IN ('QUEUED', 'RUNNING') AND join_token = ?")
               .bind_all(now, run_id, token)
               .run() == 1;
  });
}

// `all_slices_completed_at` stays NULL on this path, and `failed_at` is set in its place.
bool RunStore::finish_run_failed(const std::string& run_id, const std::string& token,
                                 const std::string& reason, const std::string& now) {
  return db_.with([&](store::Connection& c) {
    return c.prepare(
                "UPDATE runs SET status = 'FAILED', failed_at = ?, failure_reason = ?, joining = 0,"
                " join_until = NULL WHERE id = ? AND status IN ('QUEUED', 'RUNNING') AND join_token = ?")
               .bind_all(now, reason, run_id, token)
               .run() == 1;
  });
}

// The counter rises with each claim, so a value of 3 means that two earlier claims did not finish
// the slice. Those claimed once are left out.
std::vector<RunStore::Retried> RunStore::retried_slices(const std::string& run_id) {
  return db_.with([&](store::Connection& c) {
    auto q = c.prepare(
        "SELECT r.user_id, s.plot_index, s.attempts FROM run_slices s JOIN runs r ON r.id = s.run_id"
        " WHERE s.run_id = ? AND s.attempts > 1");
    q.bind(1, run_id);
    std::vector<Retried> out;
    while (q.step())
      out.push_back({q.text(0), static_cast<int>(q.integer(1)), static_cast<int>(q.integer(2))});
    return out;
  });
}

std::vector<std::string> RunStore::take_slice_results(const std::string& run_id) {
  // The keys are locked as they are read: of two takers, the second waits and finds none left.
  return db_.transaction(store::Isolation::row_locks, [&](store::Connection& c) {
    std::vector<std::string> keys;
    auto q = c.prepare(
        std::string("SELECT result_key FROM run_slices WHERE run_id = ? AND result_key IS NOT NULL") +
        std::string(store::for_update(c)));
    q.bind(1, run_id);
    while (q.step()) keys.push_back(q.text(0));
    // Clears the keys in the transaction that read them, so each key goes to one caller only.
    // After the commit the database no longer knows these objects, and the returned list is the
    // only record of them.
    c.prepare("UPDATE run_slices SET result_key = NULL WHERE run_id = ?").bind(1, run_id).run();
    return keys;
  });
}

}  // namespace tessaray::cloud::runs
