/*
 * Computes each variant's site layout on a pool of threads and gathers one outcome per variant, in
 * the variants' order. Workers draw indexes from a shared atomic counter; compute() turns one
 * variant into an outcome and leaves its layout in the worker's own SiteLayout, and the worker
 * passes both to on_variant. A failure becomes an outcome instead of ending the sweep. The stop
 * conditions are asked before each claim and again from inside a layout.
 */
#include "cloud/sweep/sweep.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "cloud/layout/cancel.hpp"

namespace tessaray::cloud::sweep {
namespace {

using nlohmann::json;

// Index 1 named "North" gives Plot 2 "North"; a boundary already named "Plot 2" is not named
// twice.
std::string plot_label(std::size_t index, const json& boundary) {
  std::string label = "Plot " + std::to_string(index + 1);
  const std::string name = boundary.is_object() ? boundary.value("name", "") : "";
  if (!name.empty() && name != label) label += " \"" + name + "\"";
  return label;
}

// What a variant whose plots did not all lay out says about them: "Plot 2: no table fits ...".
std::string failed_plots(const json& boundaries,
                         const std::vector<std::pair<std::size_t, std::string>>& failed) {
  std::string out;
  for (const auto& [index, reason] : failed)
    out += (out.empty() ? "" : "; ") + plot_label(index, boundaries[index]) + ": " + reason;
  return out;
}

VariantOutcome compute(const json& boundaries, const Variant& variant, const SweepOptions& options,
                       batch::SiteLayout& site) {
  VariantOutcome outcome;
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::pair<std::size_t, std::string>> failed;
  try {
    site =
        batch::lay_out_site(boundaries, variant.params,
                            {options.weather,
                             [&] {
                               // The flag is a bare stop signal that publishes no other data here,
                               // so a relaxed load is enough.
                               return (options.cancel && options.cancel->load(std::memory_order_relaxed)) ||
                                      (options.should_stop && options.should_stop());
                             },
                             [&](const batch::PlotDone& p) {
                               if (!p.result) failed.emplace_back(p.index, *p.reason);
                             },
                             false});
  } catch (const layout::Cancelled&) {
    outcome.status = "cancelled";
    return outcome;
  } catch (const std::exception& e) {
    outcome.status = "failed";
    outcome.reason = std::string("internal error: ") + e.what();
    return outcome;
  }
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // One plot laid out is enough for "done": if the second of three fails, the figures cover the
  // other two and the reason names Plot 2.
  if (site.document.empty()) {
    outcome.status = "failed";
    outcome.reason = failed.empty() ? "the site has no plots" : failed_plots(boundaries, failed);
    return outcome;
  }
  outcome.status = "done";
  outcome.figures = figures_of(site.document, variant.params, site.energy ? &site.energy->result : nullptr);
  outcome.reason = failed_plots(boundaries, failed);
  if (options.weather && !site.energy)
    outcome.reason += (outcome.reason.empty() ? "" : "; ") + std::string("no energy: ") + site.energy_error;
  return outcome;
}

}  // namespace

// hardware_concurrency may answer 0, hence the max. Asked 0 on 8 cores with 3 variants gives 3; no
// variants still gives 1.
int sweep_threads(int asked, std::size_t variants) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int wanted = asked > 0 ? asked : cores;
  return static_cast<int>(
      std::max<std::size_t>(1, std::min<std::size_t>(static_cast<std::size_t>(wanted), variants)));
}

std::vector<VariantOutcome> run_sweep(const json& boundaries, const std::vector<Variant>& variants,
                                      const SweepOptions& options) {
  // Sized before the threads start, so the elements do not move while workers write to them.
  std::vector<VariantOutcome> outcomes(variants.size());
  std::atomic<std::size_t> next{0};
  auto cancelled = [&] {
    return (options.cancel && options.cancel->load(std::memory_order_relaxed)) ||
           (options.should_stop && options.should_stop());
  };
  auto work = [&] {
    for (;;) {
      if (cancelled()) return;
      // fetch_add gives each index to one worker. The stop test comes before the claim, so a
      // variant nobody took keeps its "queued" status.
      const std::size_t k = next.fetch_add(1);
      if (k >= variants.size()) return;
      batch::SiteLayout site;
      // Each thread writes only its own variants' outcomes.
      try {
        outcomes[k] = compute(boundaries, variants[k], options, site);
      } catch (const std::exception& e) {  // the figures or the energy step; never the thread
        outcomes[k] = {"failed", std::nullopt, std::string("internal error: ") + e.what(), 0};
      }
      // Called outside the try: on_variant must not throw, because an exception leaving a thread's
      // function ends the program.
      if (outcomes[k].status != "cancelled" && options.on_variant)
        options.on_variant(variants[k], outcomes[k], site);
    }
  };
  {
    std::vector<std::jthread> pool;
    const int threads = sweep_threads(options.threads, variants.size());
    for (int i = 0; i < threads; ++i) pool.emplace_back(work);
  }  // joins
  // Runs after the join, when "queued" can only mean that no worker claimed the variant.
  for (auto& o : outcomes)
    if (o.status == "queued") o.status = "cancelled";
  return outcomes;
}

}  // namespace tessaray::cloud::sweep
