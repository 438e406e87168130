// The export step of a run: when the run's plots are joined into its layout result, the exports
// are written from that result and kept in the object store beside it, listed with the run.
// Each one that fails is logged and left out; the run is done without it.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/blob/object_store.hpp"
#include "cloud/exports/run_info.hpp"

namespace tessaray::cloud::exports {

// Kinds of stored objects that are not downloads: what the run's public page shows.
inline constexpr std::string_view plan_kind = "plan_png";
inline constexpr std::string_view summary_kind = "summary";

struct RunPlot {
  const nlohmann::json* boundary;  // the plot's site record
  const std::string* result;       // the plot's layout result (JSON text)
  int plot_index = -1;             // its place in the site (from 0); -1: its place in `plots`
};

struct RunExportInput {
  std::vector<RunPlot> plots;  // the plots that have a result, in plot order
  RunInfo run;
  const nlohmann::json* energy = nullptr;  // the run's energy result, when it has one
};

// Writes the exports of a finished run under `prefix` in the projects location and answers what
// was stored, to be kept with the run: [{"kind", "key", "contentType", "sizeBytes"}].
nlohmann::json store_run_exports(blob::ObjectStore& objects, const std::string& prefix,
                                 const RunExportInput& input);

// Turns a stored object key into a signed download address.
using SignKey = std::function<std::optional<std::string>(const std::optional<std::string>& key)>;

// The run's `exportsBlobUrls`: the stored drawings (KMZ, PDF, DXF) and the energy CSV when the
// run has one, each with a signed address. The bill of quantities is not among them.
nlohmann::json exports_blob_urls(const nlohmann::json& stored, const SignKey& sign);

// The run's `quantityExportsBlobUrls`: the bill of quantities' workbook and CSV, in the same form.
nlohmann::json quantity_exports_blob_urls(const nlohmann::json& stored, const SignKey& sign);

// The key of a stored object of that kind.
std::optional<std::string> stored_key(const nlohmann::json& stored, std::string_view kind);

// Deletes the stored objects (a run cancelled while it was being joined keeps nothing).
void remove_stored(blob::ObjectStore& objects, const nlohmann::json& stored);

}  // namespace tessaray::cloud::exports
