/*
 * Turns a finished run's plot results into stored export objects, and the list of those objects
 * into download addresses. store_run_exports feeds each plot to a drawing and a bill of
 * quantities, writes the files into a scratch folder, reads them back and puts them in the object
 * store. The JSON array it returns is what the remaining functions take as `stored`, and they pick
 * entries by kind and key. An exception ends the exports early, but the objects stored up to then
 * are still listed.
 */
#include "cloud/exports/run_exports.hpp"

#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "cloud/exports/export_files.hpp"
#include "cloud/exports/formats.hpp"
#include "cloud/exports/plan_view.hpp"

namespace tessaray::cloud::exports {
namespace {

using nlohmann::json;
constexpr auto location = blob::projects_location;
constexpr int plan_width = 1600, plan_height = 1000;

// A private folder for the files on their way to the store, removed with the object.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaray-exports-XXXXXX").string();
    // The exception is caught in store_run_exports, which then returns an empty list because
    // nothing has been stored yet.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    // The overload with an error code is used because an exception must not leave a destructor. A
    // folder that cannot be deleted is simply left.
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Stream buffer iterators copy the raw bytes, whitespace included, which binary files need.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

json store_run_exports(blob::ObjectStore& objects, const std::string& prefix, const RunExportInput& in) {
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  json stored = json::array();
  auto keep = [&](std::string_view kind, std::string_view name, std::string_view content_type,
                  const std::string& bytes) {
    const std::string key = prefix + std::string(name);
    // An entry is added only after the store has accepted the bytes, so the list does not name an
    // object whose upload failed.
    if (objects.put_bytes(location, key, content_type, bytes))
      stored.push_back({{"kind", kind},
                        {"key", key},
                        {"contentType", content_type},
                        {"sizeBytes", static_cast<std::int64_t>(bytes.size())}});
    else
      spdlog::error("run {}: the {} export could not be stored", in.run.run_id, kind);
  };

  try {
    // Each plot's result is parsed, drawn and dropped before the next.
    // The bill of quantities is counted from the same parsed results.
    DrawingBuilder builder(in.run.params);
    layout::BillOfQuantities bill;
    double quantities_ms = 0;
    for (std::size_t i = 0; i < in.plots.size(); ++i) {
      const RunPlot& p = in.plots[i];
      // Lives for one pass of the loop only, and the builder is handed a pointer to it. Nothing
      // may hold on to that pointer after this pass.
      const json result = json::parse(*p.result);
      builder.add({p.boundary, &result});
      const auto counted = Clock::now();
      // Because one branch makes a new object, the conditional yields a temporary copy in both
      // cases, and the reference keeps it alive until the end of the pass.
      const json& boundary = p.boundary ? *p.boundary : json::object();
      // Plots without a result are not in the list, so the position can differ from the place in
      // the site: with results for plots 0 and 2 only, the second entry has i = 1 but plot_index
      // 2.
      const int index = p.plot_index >= 0 ? p.plot_index : static_cast<int>(i);
      layout::add_plot(bill, layout::plot_quantities(index, boundary, result, in.run.params), result);
      quantities_ms += std::chrono::duration<double, std::milli>(Clock::now() - counted).count();
    }
    const Drawing drawing = builder.finish();
    spdlog::info("run {}: bill of quantities counted in {:.1f} ms", in.run.run_id, quantities_ms);

    ScratchDir scratch;
    // The plots are already in the finished drawing, so the request carries an empty list of
    // sources.
    const std::vector<PlotSource> none;
    const ExportRequest request{none, in.run, in.energy, &bill};
    for (const WrittenFile& file : write_files(drawing, request, scratch.path())) {
      auto bytes = read_file(file.path);
      if (!bytes) {
        spdlog::error("run {}: the {} export could not be read back", in.run.run_id, file.format.kind);
        continue;
      }
      keep(file.format.kind, file.format.file_name, file.format.content_type, *bytes);
    }

    // What the public page of the run shows.
    if (auto png = plan_png(drawing, plan_width, plan_height))
      keep(plan_kind, "plan.png", "image/png", *png);
    else
      spdlog::warn("run {}: no plan picture: {}", in.run.run_id, png.error());
    // Uses the key names that PlantSummary::from_json reads, so the figures can be restored from
    // this object.
    keep(summary_kind, "summary.json", "application/json", drawing.summary.to_json().dump());
  } catch (const std::exception& e) {
    spdlog::error("run {}: exports stopped: {}", in.run.run_id, e.what());
  }
  spdlog::info("run {}: {} export objects in {} ms", in.run.run_id, stored.size(),
               std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
  return stored;
}

namespace {

// The stored downloads whose kind `wanted` takes, each with a signed address.
template <class Wanted>
json signed_downloads(const json& stored, const SignKey& sign, Wanted wanted) {
  json out = json::array();
  if (!stored.is_array()) return out;
  for (const json& s : stored) {
    if (!s.is_object() || !s.contains("kind") || !s["kind"].is_string()) continue;
    if (!wanted(s["kind"].get_ref<const std::string&>())) continue;
    const auto key = s.value("key", std::string());
    // An entry without a key is not passed to sign, and one that gets no address is left out of
    // the answer altogether.
    const auto url = key.empty() ? std::nullopt : sign(key);
    if (!url) continue;
    out.push_back({{"kind", s["kind"]},
                   {"url", *url},
                   {"contentType", s.value("contentType", std::string("application/octet-stream"))},
                   {"sizeBytes", s.value("sizeBytes", std::int64_t{0})}});
  }
  return out;
}

}  // namespace

json exports_blob_urls(const json& stored, const SignKey& sign) {
  return signed_downloads(stored, sign, [](const std::string& kind) {
    // The energy CSV is admitted by name, next to the kinds that format_of knows. A new kind
    // without a format has to be added here to be offered.
    return (format_of(kind) && !is_quantity_kind(kind)) || kind == energy_csv_kind;
  });
}

json quantity_exports_blob_urls(const json& stored, const SignKey& sign) {
  return signed_downloads(stored, sign, [](const std::string& kind) { return is_quantity_kind(kind); });
}

std::optional<std::string> stored_key(const json& stored, std::string_view kind) {
  if (!stored.is_array()) return std::nullopt;
  // The first entry that matches wins if a kind occurs twice.
  for (const json& s : stored)
    if (s.is_object() && s.value("kind", std::string()) == kind && s.contains("key") && s["key"].is_string())
      return s["key"].get<std::string>();
  return std::nullopt;
}

void remove_stored(blob::ObjectStore& objects, const json& stored) {
  if (!stored.is_array()) return;
  // Entries without a text key are skipped, so one malformed entry does not keep the others from
  // being removed.
  for (const json& s : stored)
    if (s.is_object() && s.contains("key") && s["key"].is_string())
      objects.remove(location, s["key"].get<std::string>());
}

}  // namespace tessaray::cloud::exports
