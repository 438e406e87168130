#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cloud/store/migrations.hpp"

namespace tessaray::cloud::runs {

// The state texts of a run and of its slices.
namespace state {
inline constexpr const char* queued = "QUEUED";
inline constexpr const char* running = "RUNNING";
inline constexpr const char* done = "DONE";
inline constexpr const char* failed = "FAILED";
inline constexpr const char* cancelled = "CANCELLED";
}  // namespace state

bool is_active(const std::string& status);

struct RunRow {
  std::string id;
  std::string project_id;
  std::string user_id;
  std::int64_t number = 0;
  std::string name;
  nlohmann::json params;           // checked, with the defaults filled in
  nlohmann::json inputs_snapshot;  // as sent
  std::string status;
  std::string created_at;
  std::optional<std::string> all_slices_completed_at, cancelled_at, failed_at, failure_reason, deleted_at;
  std::optional<std::string> result_key, thumbnail_key;  // objects in the projects location
  nlohmann::json exports = nlohmann::json::array();      // the stored exports (cloud/exports)
  // A sweep's lists and the site's plots, {"vary": [...], "boundaries": [...]}; null for a plain run.
  nlohmann::json sweep;
  bool is_sweep() const { return sweep.is_object(); }
};

struct SliceRow {
  std::string id;
  std::string run_id;
  int plot_index = 0;
  std::string status;
  std::optional<std::string> started_at, completed_at;
  std::optional<std::string> failure_reason;  // the engine's reason, for a failed slice
  std::optional<std::string> result_key;      // the plot's result, until the join folds it in
  nlohmann::json figures;  // a sweep's variant (plot_index is its index): its figures once done
};

struct NewRun {
  std::string user_id;
  std::string project_id;
  std::string name;
  nlohmann::json params;
  nlohmann::json inputs_snapshot;
  std::string idempotency_key;
  nlohmann::json boundaries;  // the site's plots at creation, one slice each
  // A sweep: its lists, [{"name", "values"}]; one slice per variant instead of one per plot.
  nlohmann::json sweep;
};

// One plot to compute: what a worker needs, copied out of the queue.
struct SliceTask {
  std::string slice_id;
  std::string run_id;
  std::string user_id;
  int plot_index = 0;
  nlohmann::json boundary;
  nlohmann::json params;
  std::string lease_token;  // this claim's: renewals and the stored result carry it
  int attempt = 1;          // 1 for the first claim of the slice, 2 once it was taken up again, ...
  nlohmann::json sweep;     // the run's, for a variant of a sweep (plot_index is the variant's index)
};

// What the join step of a run reads: every slice with its plot boundary, and what the exports
// say about the run.
struct JoinInput {
  std::string run_id;
  std::string user_id;
  std::string name;
  std::int64_t number = 0;
  std::string created_at;
  std::string project_name;
  std::vector<SliceRow> slices;  // in plot order
  nlohmann::json boundaries;     // array, in plot order
  nlohmann::json run_params;     // the run's checked layout parameters (the energy step reads them)
  std::string lease_token;       // this claim's, as for a slice
  bool sweep = false;            // the slices are a sweep's variants, each with its figures
};

struct ProjectRunDigest {
  std::int64_t count = 0;
  std::optional<std::string> last_run_at;
  std::optional<std::string> newest_thumbnail_key;
};

// The runs and run_slices tables: the run records and, through the slice states, the queue of
// work. Reads for the API are scoped to a user and a live project; another user's run, a
// deleted run or a run of a deleted project is never found.
class RunStore {
 public:
  explicit RunStore(store::Database& db) : db_(db) {}
  static std::vector<store::Migration> migrations();

  // Inserts a run and its slices, or, when the user already created a run in this project with
  // the same idempotency key and has not deleted it, answers that run. `created` tells which.
  struct Created {
    RunRow run;
    bool created = false;
  };
  Created create(const NewRun& run);

  std::optional<RunRow> find(const std::string& user_id, const std::string& project_id,
                             const std::string& run_id);
  // A DONE run of a live project by its id alone, with the project's name: what its public page
  // shows. Any other run is not found.
  struct Shared {
    RunRow run;
    std::string project_name;
  };
  std::optional<Shared> find_shared(const std::string& run_id);
  std::vector<SliceRow> slices(const std::string& run_id);

  // Cancels an active run: the run and its unfinished slices become CANCELLED. Answers whether
  // the run exists (a final run is left as it is).
  bool cancel(const std::string& user_id, const std::string& project_id, const std::string& run_id);
  // Marks a run deleted, cancelling it first when it is active. False when there is no such run.
  bool soft_delete(const std::string& user_id, const std::string& project_id, const std::string& run_id);

  // Live runs of a project, newest first.
  std::vector<RunRow> list(const std::string& project_id);
  ProjectRunDigest digest(const std::string& project_id);

  // ---- the queue -----------------------------------------------------------------------------
  // Work is claimed with a lease: `owner` names the claiming process, the lease runs until
  // `until_ms` and counts as run out once a claimer's clock passes it (times in milliseconds
  // since 1970).
  struct Lease {
    std::string owner;
    std::int64_t now_ms = 0;
    std::int64_t until_ms = 0;
  };
  // Gives up the leases `owner` holds (a restarted server's own work): its slices go back to
  // the queue and its joins may be claimed again at once.
  void release_leases(const std::string& owner);
  // Whether a claim would find a slice or a join now (a read: a claim is a write).
  bool work_waiting(std::int64_t now_ms);
  // Takes the oldest slice of an active run that is queued or whose lease ran out, and marks it
  // (and its run) RUNNING under a new lease.
  std::optional<SliceTask> claim_slice(const Lease& lease, const std::string& now);
  // Takes an active run whose slices are all final and whose join nobody holds.
  std::optional<JoinInput> claim_join(const Lease& lease);
  // Extend a lease; false when it is no longer held (taken over, or the run was cancelled).
  bool renew_slice(const std::string& slice_id, const std::string& token, std::int64_t until_ms);
  bool renew_join(const std::string& run_id, const std::string& token, std::int64_t until_ms);
  // The same question without renewing: is the lease still held (by a claim of an active run)?
  bool slice_held(const std::string& slice_id, const std::string& token);
  bool join_held(const std::string& run_id, const std::string& token);
  std::string slice_status(const std::string& slice_id);
  std::string run_status(const std::string& run_id);
  // Each finishes a RUNNING slice whose lease `token` still holds; false otherwise (cancelled
  // meanwhile, or another worker took it over).
  bool finish_slice_done(const std::string& slice_id, const std::string& token, const std::string& result_key,
                         const std::string& now);
  // A sweep's variant: done with its figures, kept in the database (a cancelled sweep keeps them).
  bool finish_variant_done(const std::string& slice_id, const std::string& token,
                           const nlohmann::json& figures, const std::string& now);
  bool finish_slice_failed(const std::string& slice_id, const std::string& token, const std::string& reason,
                           const std::string& now);
  // Each ends an active run whose join lease `token` still holds; false otherwise.
  bool finish_run_done(const std::string& run_id, const std::string& token, const std::string& result_key,
                       const std::optional<std::string>& thumbnail_key, const nlohmann::json& exports,
                       const std::string& now);
  // A sweep whose variants are all final: done, its figures in its slices and no layout result.
  bool finish_sweep_done(const std::string& run_id, const std::string& token, const std::string& now);
  bool finish_run_failed(const std::string& run_id, const std::string& token, const std::string& reason,
                         const std::string& now);
  // The slices of a run that were claimed more than once.
  struct Retried {
    std::string user_id;
    int plot_index = 0;
    int attempts = 0;
  };
  std::vector<Retried> retried_slices(const std::string& run_id);
  // Forgets the slices' intermediate results (after the join, or once the run was cancelled).
  std::vector<std::string> take_slice_results(const std::string& run_id);

 private:
  store::Database& db_;
};

}  // namespace tessaray::cloud::runs
