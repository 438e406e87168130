// Runs a sweep: every variant's site layout and energy, as a run computes them, on a bounded pool
// of threads (one per core unless told), each thread taking the next variant when it is done with
// one. A raised cancel flag stops the computations at the engine's next check; variants already
// finished keep their figures.
#pragma once

#include <atomic>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cloud/batch/site_layout.hpp"
#include "cloud/sweep/figures.hpp"
#include "cloud/sweep/variants.hpp"

namespace tessaray::cloud::sweep {

// The states of a variant: "queued", "running", "done", "failed" or "cancelled".
struct VariantOutcome {
  std::string status = "queued";
  std::optional<VariantFigures> figures;  // when done
  std::string reason;  // why it failed; for a done variant, the plots that failed or why it has no energy
  double seconds = 0;
};

struct SweepOptions {
  int threads = 0;                            // 0: one per core
  const weather::Series* weather = nullptr;   // none: no energy figures
  const std::atomic<bool>* cancel = nullptr;  // raised: stop
  std::function<bool()> should_stop;          // or answering true: stop (polled with the flag)
  // Told as each variant ends (done or failed, not cancelled), from the thread that computed it
  // and possibly from several at once; `site` is the variant's layout and energy, to keep.
  std::function<void(const Variant&, const VariantOutcome&, const batch::SiteLayout& site)> on_variant;
};

// `boundaries` are the site's plots. Answers one outcome per variant, in the variants' order.
std::vector<VariantOutcome> run_sweep(const nlohmann::json& boundaries, const std::vector<Variant>& variants,
                                      const SweepOptions& options);

// The threads a sweep of `variants` runs on: `asked` when above 0, else one per core, never more
// than there are variants.
int sweep_threads(int asked, std::size_t variants);

}  // namespace tessaray::cloud::sweep
