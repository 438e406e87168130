#include "cloud/runs/worker_pool.hpp"

#include <spdlog/spdlog.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include "cloud/common/time.hpp"
#include "cloud/energy/design_temperatures.hpp"
#include "cloud/energy/run_energy.hpp"
#include "cloud/exports/run_exports.hpp"
#include "cloud/layout/engine.hpp"
#include "cloud/layout/string_sizing.hpp"
#include "cloud/layout/thumbnail.hpp"
#include "cloud/runs/join.hpp"
#include "cloud/sweep/sweep.hpp"

namespace tessaray::cloud::runs {
namespace {

constexpr auto location = blob::projects_location;
constexpr int thumbnail_width = 640;
constexpr int thumbnail_height = 400;

// Beside each plot's result a worker keeps its sketch: only the members the thumbnail draws,
// in MessagePack. The join then decodes a fraction of the result, and quickly, instead of
// parsing the whole document once more.
std::string sketch_key(const std::string& result_key) { return result_key + ".sketch"; }

// Each attempt at a plot stores under its own name: a worker that lost its lease removes its
// own objects and never those of the worker that took the slice over.
std::string plot_key(const std::string& user_id, const std::string& run_id, int plot_index, int attempt) {
  return run_prefix(user_id, run_id) + "plot-" + std::to_string(plot_index) + "-" + std::to_string(attempt) +
         ".json";
}

exports::RunInfo run_info(const JoinInput& in) {
  return {in.project_name,       in.name,      in.run_id, in.number, in.created_at,
          common::iso_utc_now(), in.run_params};
}

std::string sketch_of(const nlohmann::json& plot) {
  nlohmann::json sketch = nlohmann::json::object();
  for (const char* member : {"placed_tables_wgs84", "placed_icrs_wgs84", "placed_string_inverters_wgs84",
                             "ac_cable_runs_wgs84", "placed_las_circles_wgs84"})
    if (const auto it = plot.find(member); it != plot.end()) sketch[member] = *it;
  // The figures the energy step reads.
  for (const char* member : energy::plot_figure_members)
    if (const auto it = plot.find(member); it != plot.end()) sketch[member] = *it;
  // And the one string sizing reads.
  if (const auto it = plot.find("string_length_modules"); it != plot.end())
    sketch["string_length_modules"] = *it;
  const auto bytes = nlohmann::json::to_msgpack(sketch);
  return {bytes.begin(), bytes.end()};
}

}  // namespace

namespace {

std::int64_t epoch_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int configured_workers(int setting) {
  if (setting >= 0) return setting;
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::string owner_name(const std::string& role, bool unique) {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) std::snprintf(host, sizeof host, "unknown");
  auto name = role + "@" + host;
  if (unique) name += ":" + std::to_string(::getpid());
  return name;
}

// Registers a claim's lease with the heartbeat for as long as the work on it lasts.
class WorkerPool::Holding {
 public:
  Holding(WorkerPool& e, bool join, const std::string& id, const std::string& token)
      : e_(e), held_(std::make_shared<Held>()) {
    held_->join = join;
    held_->id = id;
    held_->token = token;
    std::lock_guard lock(e_.mutex_);
    e_.held_[token] = held_;
  }
  ~Holding() {
    std::lock_guard lock(e_.mutex_);
    e_.held_.erase(held_->token);
  }
  Holding(const Holding&) = delete;
  Holding& operator=(const Holding&) = delete;
  bool lost() const { return held_->lost.load(std::memory_order_relaxed); }

 private:
  WorkerPool& e_;
  std::shared_ptr<Held> held_;
};

WorkerPool::WorkerPool(std::shared_ptr<RunStore> store, blob::ObjectStore& objects, int workers,
                       std::shared_ptr<energy::TypicalYearSource> typical_years, std::string owner,
                       std::chrono::milliseconds lease)
    : store_holder_(std::move(store)),
      store_(*store_holder_),
      objects_(objects),
      workers_(std::max(0, workers)),
      typical_years_(std::move(typical_years)),
      owner_(std::move(owner)),
      lease_(lease) {}

void WorkerPool::stop() {
  if (threads_.empty()) return;
  for (auto& t : threads_) t.request_stop();
  changed_.notify_all();
  threads_.clear();  // joins
  // The interrupted work goes back to the queue now rather than when its leases run out.
  try {
    store_.release_leases(owner_);
  } catch (const std::exception& e) {
    spdlog::warn("run workers: leases not given back ({}); they run out in {} ms", e.what(), lease_.count());
  }
}

void WorkerPool::start() {
  if (workers_ == 0) return;
  store_.release_leases(owner_);
  threads_.emplace_back([this](std::stop_token stop) { heartbeat(stop); });
  for (int i = 0; i < workers_; ++i) threads_.emplace_back([this](std::stop_token stop) { work(stop); });
}

RunStore::Lease WorkerPool::new_lease() const {
  const auto now = epoch_ms();
  return {owner_, now, now + lease_.count()};
}

// Renews every held lease three times per lease length, and between renewals checks, about once
// a second, that each is still held (a read, cheaper than a renewal): a cancel in another process
// reaches the computation that soon. A lease that is no longer held is lost to its computation,
// which stops at its next check and stores nothing.
void WorkerPool::heartbeat(std::stop_token stop) {
  const auto renew_every = std::max(std::chrono::milliseconds{50}, lease_ / 3);
  const auto tick = std::min(std::chrono::milliseconds{1000}, renew_every);
  std::mutex m;
  std::condition_variable_any never;
  auto last_renewal = std::chrono::steady_clock::now();
  while (!stop.stop_requested()) {
    {
      std::unique_lock lock(m);
      never.wait_for(lock, stop, tick, [] { return false; });
    }
    if (stop.stop_requested()) return;
    std::vector<std::shared_ptr<Held>> held;
    {
      std::lock_guard lock(mutex_);
      for (const auto& [token, h] : held_) held.push_back(h);
    }
    // Leases claimed since the last renewal run at least as long as the others: one renewal
    // time for all keeps each well inside its length.
    const bool renew = std::chrono::steady_clock::now() - last_renewal + tick / 2 >= renew_every;
    if (renew) last_renewal = std::chrono::steady_clock::now();
    const auto until = epoch_ms() + lease_.count();
    for (const auto& h : held) {
      try {
        const bool kept =
            renew ? (h->join ? store_.renew_join(h->id, h->token, until)
                             : store_.renew_slice(h->id, h->token, until))
                  : (h->join ? store_.join_held(h->id, h->token) : store_.slice_held(h->id, h->token));
        if (!kept && !h->lost.exchange(true))
          spdlog::info("run worker: lease of {} {} is no longer held", h->join ? "the join of run" : "slice",
                       h->id);
      } catch (const std::exception& e) {
        spdlog::error("run worker: renewing a lease: {}", e.what());
      }
    }
  }
}

void WorkerPool::wake() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
  }
  changed_.notify_all();
}

void WorkerPool::set_checkpoint(Checkpoint checkpoint) {
  std::lock_guard lock(mutex_);
  checkpoint_ = std::move(checkpoint);
}

void WorkerPool::run_cancelled(const std::string& run_id) {
  {
    std::lock_guard lock(mutex_);
    if (auto it = flags_.find(run_id); it != flags_.end()) it->second->cancelled = true;
  }
  drop_slice_results(run_id);
}

std::shared_ptr<WorkerPool::Flag> WorkerPool::hold_flag(const std::string& run_id) {
  std::lock_guard lock(mutex_);
  auto& flag = flags_[run_id];
  if (!flag) flag = std::make_shared<Flag>();
  ++flag->users;
  return flag;
}

void WorkerPool::release_flag(const std::string& run_id) {
  std::lock_guard lock(mutex_);
  if (auto it = flags_.find(run_id); it != flags_.end() && --it->second->users == 0) flags_.erase(it);
}

void WorkerPool::drop_slice_results(const std::string& run_id) {
  for (const auto& key : store_.take_slice_results(run_id)) {
    objects_.remove(location, key);
    objects_.remove(location, sketch_key(key));
  }
  // A worker that died between storing a plot's result and recording it left that result
  // behind, under the name of its attempt; the slice was computed again since.
  for (const auto& earlier : store_.retried_slices(run_id))
    for (int attempt = 1; attempt < earlier.attempts; ++attempt) {
      const auto key = plot_key(earlier.user_id, run_id, earlier.plot_index, attempt);
      objects_.remove(location, key);
      objects_.remove(location, sketch_key(key));
    }
}

void WorkerPool::work(std::stop_token stop) {
  bool looking_again = false;  // woken by the clock, not by a change in this process
  while (!stop.stop_requested()) {
    std::uint64_t seen;
    {
      std::lock_guard lock(mutex_);
      seen = generation_;
    }
    bool worked = false;
    try {
      // A claim is a write; looking whether there is anything to claim is a read, and an idle
      // worker mostly finds nothing.
      if (!looking_again || store_.work_waiting(new_lease().now_ms))
        // Joins first: a run whose plots are all computed is the closest to its result.
        worked = join_one() || compute_one(stop);
    } catch (const std::exception& e) {
      // The database itself failed; wait for the next change rather than spin.
      spdlog::error("run worker: {}", e.what());
    }
    if (worked) {
      looking_again = false;
      continue;
    }
    // Work also comes from other processes (runs created by the server, leases that ran out),
    // so an idle worker looks again now and then even when nothing here woke it.
    std::unique_lock lock(mutex_);
    looking_again = !changed_.wait_for(lock, stop, idle_poll(), [&] { return generation_ != seen; });
  }
}

bool WorkerPool::compute_one(std::stop_token stop) {
  auto task = store_.claim_slice(new_lease(), common::iso_utc_now());
  if (!task) return false;
  compute(*task, stop);
  wake();  // the run may be ready to join, and other workers may take the next slice
  return true;
}

void WorkerPool::compute(const SliceTask& task, std::stop_token stop) {
  const auto flag = hold_flag(task.run_id);
  const Holding holding(*this, false, task.slice_id, task.lease_token);
  struct Release {
    WorkerPool& e;
    const std::string& id;
    ~Release() { e.release_flag(id); }
  } release{*this, task.run_id};
  // A cancel that came between the claim and the flag found no flag to raise; it is in the
  // database, though.
  if (store_.slice_status(task.slice_id) != state::running) return;

  Checkpoint checkpoint;
  {
    std::lock_guard lock(mutex_);
    checkpoint = checkpoint_;
  }
  auto should_stop = [&] {
    if (checkpoint) checkpoint(task.run_id, task.plot_index, stop);
    return flag->cancelled.load(std::memory_order_relaxed) || holding.lost() || stop.stop_requested();
  };

  if (task.sweep.is_object()) {
    compute_variant(task, should_stop);
    return;
  }

  std::expected<nlohmann::json, std::string> result;
  try {
    result = layout::compute_plot(task.boundary, task.params, should_stop);
  } catch (const layout::Cancelled&) {
    // Cancelled: the database says so already. Lease lost: another worker has the slice.
    // Stopping: the slice stays RUNNING under this lease until the lease is given back or runs
    // out.
    return;
  } catch (const std::exception& e) {
    spdlog::error("run {} plot {}: {}", task.run_id, task.plot_index, e.what());
    result = std::unexpected("the plot could not be laid out (internal error)");
  }

  const auto now = common::iso_utc_now();
  if (!result) {
    store_.finish_slice_failed(task.slice_id, task.lease_token, result.error(), now);
    return;
  }
  const auto key = plot_key(task.user_id, task.run_id, task.plot_index, task.attempt);
  const auto text = result->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const auto sketch = sketch_of(*result);
  result = {};
  if (!objects_.put_bytes(location, key, "application/json", text) ||
      !objects_.put_bytes(location, sketch_key(key), "application/msgpack", sketch)) {
    spdlog::error("run {} plot {}: the plot's result could not be stored", task.run_id, task.plot_index);
    objects_.remove(location, key);
    store_.finish_slice_failed(task.slice_id, task.lease_token, "the plot's result could not be stored", now);
    return;
  }
  if (!store_.finish_slice_done(task.slice_id, task.lease_token, key, now)) {
    objects_.remove(location, key);
    objects_.remove(location, sketch_key(key));
  }
}

void WorkerPool::compute_variant(const SliceTask& task, const std::function<bool()>& should_stop) {
  const auto varies = sweep::varies_from_json(task.sweep.value("vary", nlohmann::json()));
  auto variant = varies ? sweep::variant_at(task.params, *varies, static_cast<std::size_t>(task.plot_index))
                        : std::unexpected(varies.error());
  if (!variant) {
    store_.finish_slice_failed(task.slice_id, task.lease_token, variant.error(), common::iso_utc_now());
    return;
  }
  const auto boundaries = task.sweep.value("boundaries", nlohmann::json::array());
  std::vector<sweep::VariantOutcome> outcomes;
  try {
    // The run's weather: its copy of the project's file, or a typical year for the site (the
    // source keeps what it fetched, so the variants after the first download nothing).
    std::vector<energy::PlotInput> where;
    for (std::size_t i = 0; i < boundaries.size(); ++i)
      where.push_back({static_cast<int>(i), nullptr, &boundaries[i]});
    const auto weather = energy::run_weather_year(objects_, variant->params, where, typical_years_.get());
    sweep::SweepOptions options;
    options.threads = 1;
    options.weather = weather ? &*weather : nullptr;
    options.should_stop = should_stop;
    outcomes = sweep::run_sweep(boundaries, {*variant}, options);
  } catch (const layout::Cancelled&) {
    return;
  } catch (const std::exception& e) {
    spdlog::error("run {} variant {}: {}", task.run_id, task.plot_index + 1, e.what());
    outcomes = {{"failed", std::nullopt, "the variant could not be laid out (internal error)", 0}};
  }
  const auto& outcome = outcomes.at(0);
  const auto now = common::iso_utc_now();
  if (outcome.status == "cancelled") return;  // the run was cancelled, or the lease lost
  if (outcome.figures)
    store_.finish_variant_done(task.slice_id, task.lease_token, outcome.figures->to_json(), now);
  else
    store_.finish_slice_failed(task.slice_id, task.lease_token, outcome.reason, now);
}

void WorkerPool::join_sweep(const JoinInput& in) {
  std::string reasons;
  std::size_t failed = 0;
  bool any_done = false;
  for (const auto& s : in.slices) {
    if (s.status == state::done) any_done = true;
    if (s.status != state::failed || ++failed > 3) continue;
    reasons += (reasons.empty() ? "" : "; ") + std::string("Variant ") + std::to_string(s.plot_index + 1) +
               ": " + s.failure_reason.value_or("it could not be laid out");
  }
  if (failed > 3) reasons += "; and " + std::to_string(failed - 3) + " more variants failed";
  const auto now = common::iso_utc_now();
  if (any_done)
    store_.finish_sweep_done(in.run_id, in.lease_token, now);
  else
    store_.finish_run_failed(in.run_id, in.lease_token,
                             reasons.empty() ? "The sweep has no variants" : reasons, now);
}

bool WorkerPool::join_one() {
  auto input = store_.claim_join(new_lease());
  if (!input) return false;
  const Holding holding(*this, true, input->run_id, input->lease_token);
  try {
    join(*input);
  } catch (const std::exception& e) {
    spdlog::error("run {}: join failed: {}", input->run_id, e.what());
    if (store_.finish_run_failed(input->run_id, input->lease_token,
                                 "The layout result could not be assembled", common::iso_utc_now()))
      drop_slice_results(input->run_id);
  }
  return true;
}

void WorkerPool::join(const JoinInput& in) {
  if (in.sweep) {
    join_sweep(in);
    return;
  }
  using Clock = std::chrono::steady_clock;
  const auto ms_since = [](Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
  };
  const auto t_read = Clock::now();
  std::vector<std::string> plots;
  std::vector<const nlohmann::json*> plot_boundaries;  // aligned with plots
  nlohmann::json sketches = nlohmann::json::array();
  std::vector<std::size_t> plot_slices;  // the slice of each plot that has a result
  for (std::size_t i = 0; i < in.slices.size(); ++i) {
    const auto& s = in.slices[i];
    if (s.status != state::done) continue;
    auto text = s.result_key ? objects_.read_all(location, *s.result_key) : std::nullopt;
    if (!text)
      throw std::runtime_error("the result of plot " + std::to_string(s.plot_index + 1) + " is missing");
    auto sketch = objects_.read_all(location, sketch_key(*s.result_key));
    auto decoded = sketch ? nlohmann::json::from_msgpack(*sketch, true, false) : nlohmann::json(nullptr);
    sketches.push_back(decoded.is_object() ? std::move(decoded)
                                           : nlohmann::json::parse(*text, nullptr, false));
    plots.push_back(std::move(*text));
    plot_slices.push_back(i);
    plot_boundaries.push_back(i < in.boundaries.size() ? &in.boundaries[i] : nullptr);
  }

  if (plots.empty()) {
    if (store_.finish_run_failed(in.run_id, in.lease_token, all_failed_reason(in.slices, in.boundaries),
                                 common::iso_utc_now()))
      drop_slice_results(in.run_id);
    return;
  }

  const auto read_ms = ms_since(t_read);
  const auto prefix = run_prefix(in.user_id, in.run_id);
  number_across_plant(plots);

  // A thumbnail is a picture of the result, not part of it: a run without one is still done.
  std::optional<std::string> thumbnail_key;
  const auto t_draw = Clock::now();
  auto png = layout::render_thumbnail(in.boundaries, sketches, thumbnail_width, thumbnail_height);
  const auto draw_ms = ms_since(t_draw);
  if (!png) {
    spdlog::warn("run {}: no thumbnail: {}", in.run_id, png.error());
  } else if (objects_.put_bytes(location, prefix + "thumbnail.png", "image/png", *png)) {
    thumbnail_key = prefix + "thumbnail.png";
  }

  // The energy step: a run without weather, or whose energy step fails, is done without it.
  const auto t_energy = Clock::now();
  std::vector<energy::PlotInput> energy_plots;
  for (std::size_t k = 0; k < plot_slices.size(); ++k) {
    const auto i = plot_slices[k];
    if (i < in.boundaries.size())
      energy_plots.push_back({in.slices[i].plot_index, &sketches[k], &in.boundaries[i]});
  }
  const auto energy = energy::store_run_energy(objects_, prefix, in.run_params, energy_plots,
                                               typical_years_.get(), in.run_id);
  const auto energy_ms = ms_since(t_energy);

  // String sizing, in every plot's result: designed for the weather year of the energy step when
  // there is one (it has been read once already, so it is at hand), else for the defaults.
  const auto t_strings = Clock::now();
  layout::DesignTemperatures temperatures;
  if (energy)
    if (const auto year =
            energy::run_weather_year(objects_, in.run_params, energy_plots, typical_years_.get()))
      if (const auto t = energy::design_temperatures(*year, energy_plots, in.run_params))
        temperatures = {t->min_ambient_c, t->max_cell_c, true};
  for (std::size_t k = 0; k < plots.size(); ++k)
    add_member(
        plots[k], "string_sizing",
        layout::size_strings(layout::string_sizing_input(in.run_params, sketches[k], temperatures)).dump());
  const auto strings_ms = ms_since(t_strings);

  const auto t_write = Clock::now();
  const auto document = document_text(plots);
  const auto result_key = prefix + "layout-result.json";
  if (!objects_.put_bytes(location, result_key, "application/json", document)) {
    // Nothing of the run's result is kept without its document.
    if (thumbnail_key) objects_.remove(location, *thumbnail_key);
    if (energy) {
      objects_.remove(location, energy->result_key);
      if (energy->csv_export.is_object())
        exports::remove_stored(objects_, nlohmann::json::array({energy->csv_export}));
    }
    throw std::runtime_error("the layout result could not be stored");
  }
  const auto write_ms = ms_since(t_write);

  // The exports are the result in other formats; one that fails leaves the run done without it.
  // The energy step's CSV is one more of them.
  const auto t_exports = Clock::now();
  exports::RunExportInput export_input{{}, run_info(in), energy ? &energy->result : nullptr};
  for (std::size_t i = 0; i < plots.size(); ++i)
    export_input.plots.push_back({plot_boundaries[i], &plots[i], in.slices[plot_slices[i]].plot_index});
  auto exported = exports::store_run_exports(objects_, prefix, export_input);
  plots.clear();
  if (energy && energy->csv_export.is_object()) exported.push_back(energy->csv_export);
  const auto exports_ms = ms_since(t_exports);

  if (!store_.finish_run_done(in.run_id, in.lease_token, result_key, thumbnail_key, exported,
                              common::iso_utc_now())) {
    // The join was taken over by another worker (its objects have the same names and are its
    // result now, or will be), or the run was cancelled meanwhile: a cancelled run keeps no
    // result.
    const auto status = store_.run_status(in.run_id);
    if (is_active(status) || status == state::done) {
      spdlog::warn("run {}: its join was taken over by another worker", in.run_id);
      return;
    }
    objects_.remove(location, result_key);
    if (thumbnail_key) objects_.remove(location, *thumbnail_key);
    if (energy) objects_.remove(location, energy->result_key);
    exports::remove_stored(objects_, exported);
    drop_slice_results(in.run_id);
    return;
  }
  drop_slice_results(in.run_id);
  spdlog::info(
      "run {} joined: {} plots, {} bytes; read {} ms, write {} ms, thumbnail {} ms, energy {} ms, string "
      "sizing {} ms, exports {} ms",
      in.run_id, in.slices.size(), document.size(), read_ms, write_ms, draw_ms, energy_ms, strings_ms,
      exports_ms);
}

}  // namespace tessaray::cloud::runs
