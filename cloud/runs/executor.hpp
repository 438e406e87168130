#pragma once
#include "cloud/blob/object_store.hpp"
#include "cloud/energy/run_energy.hpp"
#include "cloud/runs/run_store.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace tessaray::cloud::runs {

// The workers that compute runs. The queue itself is the database (RunStore): each worker takes
// the oldest queued slice (one plot of a run), computes its layout, stores the plot's result and
// takes the next one; once every slice of a run is final, one worker joins them into the run's
// layout result document and thumbnail. Slices of one run are computed in parallel when there
// are several workers.
//
// Cancelling a run raises a flag that the layout engine polls inside its loops. Stopping the
// executor (the server shutting down) interrupts computations the same way, but leaves their
// slices RUNNING in the database; start() puts them back in the queue, so a restart picks up
// every run that was active.
class Executor {
 public:
  // Called from inside a computation each time the engine checks whether to stop, with the
  // worker's stop token; lets an observer see (and hold) a slice mid-computation.
  using Checkpoint = std::function<void(const std::string& run_id, int plot_index, std::stop_token)>;

  // `typical_years` gives runs without a weather file their weather (null: such runs have no
  // energy result).
  Executor(std::shared_ptr<RunStore> store, blob::ObjectStore& objects, int workers,
           std::shared_ptr<energy::TypicalYearSource> typical_years = nullptr);
  ~Executor() { stop(); }
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  // Requeues interrupted work and starts the workers.
  void start();
  // Interrupts the computations and joins the workers (their slices stay RUNNING until the next
  // start()).
  void stop();
  // New work may be waiting (a run was created).
  void wake();
  // The run was cancelled or deleted: computations of it stop at their next check, and its
  // intermediate results are dropped.
  void run_cancelled(const std::string& run_id);

  void set_checkpoint(Checkpoint checkpoint);
  int workers() const { return workers_; }

 private:
  struct Flag {
    std::atomic<bool> cancelled{false};
    int users = 0;
  };

  void work(std::stop_token stop);
  bool join_one();
  bool compute_one(std::stop_token stop);
  void compute(const SliceTask& task, std::stop_token stop);
  void join(const JoinInput& input);
  void drop_slice_results(const std::string& run_id);

  std::shared_ptr<Flag> hold_flag(const std::string& run_id);
  void release_flag(const std::string& run_id);

  std::shared_ptr<RunStore> store_holder_;
  RunStore& store_;
  blob::ObjectStore& objects_;
  const int workers_;
  std::shared_ptr<energy::TypicalYearSource> typical_years_;

  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::uint64_t generation_ = 0;  // grows with every wake(), under mutex_
  std::map<std::string, std::shared_ptr<Flag>> flags_;  // runs being computed, under mutex_
  Checkpoint checkpoint_;                              // under mutex_
  std::vector<std::jthread> threads_;
};

// Workers of a server: the --run-workers setting when given (above 0), else
// TESSARAY_CLOUD_RUN_WORKERS (1 to 256) from the environment, else one per processor core.
int configured_workers(int setting = 0);

}  // namespace tessaray::cloud::runs
