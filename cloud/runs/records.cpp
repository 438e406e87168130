/*
 * Turns run and slice rows into the JSON records given to clients. run_detail extends run_record
 * with links, slices and, for a sweep, its variants, while run_summary builds its own shorter
 * record. Stored keys pass through the caller's sign function to become links, and links to
 * results are given only once the run is DONE. Absent values are written as null, so a record
 * keeps its keys in every state.
 */
#include "cloud/runs/records.hpp"

#include <algorithm>
#include <cctype>

#include "cloud/exports/run_exports.hpp"
#include "cloud/sweep/variants.hpp"

namespace tessaray::cloud::runs {
namespace {

using nlohmann::json;

json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

}  // namespace

// Recovers the storage key from the address kept in the run's parameters: everything from the
// snapshot prefix to the end. The prefix must follow a slash, so it is not matched in the middle
// of a longer name; the slash itself is left out of the key. An address without it gives no key.
std::optional<std::string> weather_snapshot_key(const json& params) {
  if (!params.is_object() || !params.contains("energy") || !params["energy"].is_object()) return std::nullopt;
  const auto& energy = params["energy"];
  if (!energy.contains("weather_csv_blob_url") || !energy["weather_csv_blob_url"].is_string())
    return std::nullopt;
  const auto& url = energy["weather_csv_blob_url"].get_ref<const std::string&>();
  const auto at = url.find("/" + std::string(weather_snapshot_prefix));
  if (at == std::string::npos) return std::nullopt;
  return url.substr(at + 1);
}

json run_record(const RunRow& r) {
  return {{"id", r.id},
          {"projectId", r.project_id},
          {"name", r.name},
          {"params", r.params},
          {"inputsSnapshot", r.inputs_snapshot},
          {"createdAt", r.created_at},
          {"deletedAt", opt(r.deleted_at)},
          {"status", r.status},
          {"cancelledAt", opt(r.cancelled_at)},
          {"failedAt", opt(r.failed_at)},
          {"failureReason", opt(r.failure_reason)},
          {"allSlicesCompletedAt", opt(r.all_slices_completed_at)},
          {"number", r.number}};
}

json slice_record(const SliceRow& s) {
  return {{"id", s.id},
          {"plotIndex", s.plot_index},
          {"status", s.status},
          {"thumbnailBlobUrl", nullptr},
          {"startedAt", opt(s.started_at)},
          {"completedAt", opt(s.completed_at)},
          {"failureReason", opt(s.failure_reason)}};
}

json run_detail(const RunRow& r, const std::vector<SliceRow>& slices, const SignKey& sign) {
  auto out = run_record(r);
  // Results are published only with the DONE state, so a run never points at a half-written one.
  const bool done = r.status == state::done;
  out["layoutResultBlobUrl"] = done ? opt(sign(r.result_key)) : json(nullptr);
  out["energyResultBlobUrl"] = nullptr;
  // Before the run is done both export lists are empty arrays rather than null, so a reader can
  // loop over them in any state.
  out["exportsBlobUrls"] = done ? exports::exports_blob_urls(r.exports, sign) : json::array();
  out["quantityExportsBlobUrls"] =
      done ? exports::quantity_exports_blob_urls(r.exports, sign) : json::array();
  out["thumbnailBlobUrl"] = done ? opt(sign(r.thumbnail_key)) : json(nullptr);
  // Not tied to the DONE state like the links above: the weather file is an input of the run.
  out["weatherCsvDownloadUrl"] = opt(sign(weather_snapshot_key(r.params)));
  auto list = json::array();
  for (const auto& s : slices) list.push_back(slice_record(s));
  out["slices"] = std::move(list);
  // A sweep's variants, each with its figures once done (a cancelled sweep keeps those).
  if (r.is_sweep()) out["variants"] = variant_records(r, slices);
  return out;
}

json variant_records(const RunRow& r, const std::vector<SliceRow>& slices) {
  auto out = json::array();
  // A missing "vary" is passed on as null, and a description that cannot be read gives an empty
  // list instead of an error. The sweep itself must be a JSON object, because value() throws on
  // other types.
  const auto varies = sweep::varies_from_json(r.sweep.value("vary", json()));
  if (!varies) return out;
  for (const auto& s : slices) {
    // In a sweep a slice stands for one variant, so its plot_index selects the combination of
    // values.
    json values = json::object();
    for (auto& [name, value] : sweep::values_at(*varies, static_cast<std::size_t>(s.plot_index)))
      values[name] = std::move(value);
    std::string status = s.status;
    // Variants show the status in lower case, "running" for RUNNING, while slice_record keeps the
    // stored spelling. The unsigned char parameter matters because tolower is undefined for
    // negative values.
    std::ranges::transform(status, status.begin(), [](unsigned char c) { return std::tolower(c); });
    // Judged by the slice's own status, not the run's, so finished variants show their figures
    // while others are still being computed.
    const bool done = s.status == state::done && s.figures.is_object();
    out.push_back({{"index", s.plot_index},
                   {"values", std::move(values)},
                   {"status", status},
                   {"figures", done ? s.figures : json(nullptr)}});
  }
  return out;
}

// Leaves out the project, the inputs snapshot, the deletion time and the failure reason; those
// need run_record or run_detail. A field added to run_record does not appear here by itself.
json run_summary(const RunRow& r, const SignKey& sign) {
  return {{"id", r.id},
          {"name", r.name},
          {"params", r.params},
          {"createdAt", r.created_at},
          {"status", r.status},
          {"allSlicesCompletedAt", opt(r.all_slices_completed_at)},
          {"cancelledAt", opt(r.cancelled_at)},
          {"failedAt", opt(r.failed_at)},
          {"thumbnailBlobUrl", r.status == state::done ? opt(sign(r.thumbnail_key)) : json(nullptr)},
          {"number", r.number}};
}

}  // namespace tessaray::cloud::runs
