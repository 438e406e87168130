#pragma once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "cloud/blob/object_store.hpp"
#include "cloud/energy/run_energy.hpp"
#include "cloud/runs/run_store.hpp"

namespace tessaray::cloud::runs {

// Workers of a process: the setting (server::Config::run_workers: --run-workers, else
// TESSARAY_CLOUD_RUN_WORKERS) when it is 0 or more, else one per processor core.
int configured_workers(int setting = -1);

// The length of a lease when the configuration names none (server::Config::run_lease). Leases are
// renewed every third of it; a dead worker's work waits that long.
inline constexpr std::chrono::milliseconds standard_lease{30'000};

// The name a process's leases carry: "ROLE@HOST", and with `unique` also the process id (a
// worker's leases are its own; a server restarted on the same host takes its own leases back).
std::string owner_name(const std::string& role, bool unique);

// The workers that compute runs. The queue itself is the database (RunStore): each worker takes
// the oldest queued slice (one plot of a run), computes its layout, stores the plot's result and
// takes the next one; once every slice of a run is final, one worker joins them into the run's
// layout result document and thumbnail. Slices of one run are computed in parallel when there
// are several workers, in this process or in others sharing the database (`tessaray-cloud
// worker`).
//
// Every claim is a lease: the executor renews the leases it holds on a heartbeat well below
// their length, and a result is stored only while its lease is still held, so a slice whose
// worker died (its lease ran out) is computed again by another worker and stored once. A
// renewal that fails (the run was cancelled, or the slice taken over) stops the computation at
// the engine's next check, which is also how a cancel reaches a computation in another process.
//
// Cancelling a run in this process raises a flag that the layout engine polls inside its loops.
// Stopping the executor interrupts computations the same way and gives their leases back, so
// their slices are queued again; a process that died gives nothing back: start() gives back
// what its owner left (a server restarted on the same host takes its work up again at once),
// and other workers take the rest up once the leases run out.
class WorkerPool {
 public:
  // Called from inside a computation each time the engine checks whether to stop, with the
  // worker's stop token; lets an observer see (and hold) a slice mid-computation.
  using Checkpoint = std::function<void(const std::string& run_id, int plot_index, std::stop_token)>;

  // `typical_years` gives runs without a weather file their weather (null: such runs have no
  // energy result).
  // `owner` names this executor's leases (see owner_name); 0 workers compute nothing.
  WorkerPool(std::shared_ptr<RunStore> store, blob::ObjectStore& objects, int workers,
             std::shared_ptr<energy::TypicalYearSource> typical_years = nullptr,
             std::string owner = owner_name("serve", false),
             std::chrono::milliseconds lease = standard_lease);
  ~WorkerPool() { stop(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Gives back the leases this owner left behind and starts the workers.
  void start();
  // Interrupts the computations, joins the workers and gives their leases back.
  void stop();
  // New work may be waiting (a run was created).
  void wake();
  // The run was cancelled or deleted: computations of it stop at their next check, and its
  // intermediate results are dropped.
  void run_cancelled(const std::string& run_id);

  void set_checkpoint(Checkpoint checkpoint);
  int workers() const { return workers_; }
  const std::string& owner() const { return owner_; }
  std::chrono::milliseconds lease_length() const { return lease_; }

 private:
  struct Flag {
    std::atomic<bool> cancelled{false};
    int users = 0;
  };

  // A lease this executor holds, renewed by the heartbeat; `lost` rises when a renewal fails.
  struct Held {
    bool join = false;
    std::string id;  // the slice's, or the run's for a join
    std::string token;
    std::atomic<bool> lost{false};
  };
  class Holding;

  RunStore::Lease new_lease() const;
  std::chrono::milliseconds idle_poll() const {
    return std::min(std::chrono::milliseconds{1000}, lease_ / 4);
  }
  void heartbeat(std::stop_token stop);
  void work(std::stop_token stop);
  bool join_one();
  bool compute_one(std::stop_token stop);
  void compute(const SliceTask& task, std::stop_token stop);
  // A sweep's variant: the whole site with the variant's parameters, its energy, its figures.
  void compute_variant(const SliceTask& task, const std::function<bool()>& should_stop);
  void join_sweep(const JoinInput& input);
  void join(const JoinInput& input);
  void drop_slice_results(const std::string& run_id);

  std::shared_ptr<Flag> hold_flag(const std::string& run_id);
  void release_flag(const std::string& run_id);

  std::shared_ptr<RunStore> store_holder_;
  RunStore& store_;
  blob::ObjectStore& objects_;
  const int workers_;
  std::shared_ptr<energy::TypicalYearSource> typical_years_;
  const std::string owner_;
  const std::chrono::milliseconds lease_;

  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::uint64_t generation_ = 0;                        // grows with every wake(), under mutex_
  std::map<std::string, std::shared_ptr<Flag>> flags_;  // runs being computed, under mutex_
  std::map<std::string, std::shared_ptr<Held>> held_;   // by token, under mutex_
  Checkpoint checkpoint_;                               // under mutex_
  std::vector<std::jthread> threads_;
};

}  // namespace tessaray::cloud::runs
