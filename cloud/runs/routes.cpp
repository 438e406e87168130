// The run operations of the API: create (with its idempotency key), get, cancel and delete, all
// under the caller's own project; another user's project or run is NOT_FOUND. The module also
// owns the workers that compute runs and tells the project records about their runs.
#include <spdlog/spdlog.h>

#include <algorithm>

#include "cloud/crypto/hashing.hpp"
#include "cloud/energy/run_energy.hpp"
#include "cloud/hardware/electrical.hpp"
#include "cloud/hardware/file_readers.hpp"
#include "cloud/hardware/hardware_store.hpp"
#include "cloud/layout/params.hpp"
#include "cloud/projects/project_runs.hpp"
#include "cloud/projects/project_store.hpp"
#include "cloud/projects/project_weather.hpp"
#include "cloud/runs/join.hpp"
#include "cloud/runs/records.hpp"
#include "cloud/runs/requests.hpp"
#include "cloud/runs/worker_pool.hpp"
#include "cloud/server/module.hpp"
#include "cloud/weather/online/typical_year_fetcher.hpp"

namespace tessaray::cloud::runs {
namespace {

using server::ApiRequest;
using server::Reply;

const std::string runs_path = R"(/v2/projects/([^/]+)/runs)";
const std::string run_path = runs_path + "/([^/]+)";

// Signs download addresses of run objects.
class Signer {
 public:
  Signer(blob::ObjectStore& objects, std::chrono::seconds lifetime)
      : objects_(objects), lifetime_(lifetime) {}
  std::optional<std::string> operator()(const std::optional<std::string>& key) const {
    if (!key) return std::nullopt;
    return objects_.sign_download(blob::projects_location, *key, lifetime_).url;
  }

 private:
  blob::ObjectStore& objects_;
  std::chrono::seconds lifetime_;
};

// What project records show of their runs.
class ProjectRunsView final : public projects::ProjectRuns {
 public:
  ProjectRunsView(std::shared_ptr<RunStore> store, Signer sign) : store_(std::move(store)), sign_(sign) {}

  nlohmann::json summaries(const std::string& project_id) override {
    auto out = nlohmann::json::array();
    for (const auto& run : store_->list(project_id)) out.push_back(run_summary(run, sign_));
    return out;
  }

  std::map<std::string, projects::RunDigest> digests(const std::vector<std::string>& project_ids) override {
    std::map<std::string, projects::RunDigest> out;
    for (const auto& id : project_ids) {
      const auto d = store_->digest(id);
      if (d.count > 0) out[id] = {d.count, d.last_run_at, sign_(d.newest_thumbnail_key)};
    }
    return out;
  }

 private:
  std::shared_ptr<RunStore> store_;
  Signer sign_;
};

class RunRoutes final : public server::Module {
 public:
  ~RunRoutes() override {
    if (executor_) executor_->stop();
  }

  std::vector<store::Migration> migrations() const override { return RunStore::migrations(); }

  void start(server::Context& ctx, server::Router& router) override {
    ctx_ = &ctx;
    store_ = std::make_shared<RunStore>(ctx.db);
    projects_ = std::make_unique<projects::ProjectStore>(ctx.db);
    executor_ = std::make_shared<WorkerPool>(
        store_, ctx.objects, configured_workers(ctx.config.run_workers),
        weather::online::typical_year_source(ctx.config.pvgis_url, ctx.config.nasa_power_url,
                                             ctx.config.data_dir / "weather-cache"),
        owner_name("serve", false), ctx.config.run_lease);
    ctx.services.provide<projects::ProjectRuns>(std::make_shared<ProjectRunsView>(store_, signer()));
    ctx.services.provide<WorkerPool>(executor_);
    executor_->start();
    spdlog::info("runs: {} workers", executor_->workers());

    router.post(runs_path, [this](const ApiRequest& r) { return create(r); });
    router.get(run_path, [this](const ApiRequest& r) { return get(r); });
    router.post(run_path + "/cancel", [this](const ApiRequest& r) { return cancel(r); });
    router.del(run_path, [this](const ApiRequest& r) { return remove(r); });
  }

 private:
  Signer signer() const { return {ctx_->objects, ctx_->config.download_url_lifetime}; }

  nlohmann::json detail(const RunRow& run) {
    auto out = run_detail(run, store_->slices(run.id), signer());
    if (run.status == state::done) add_energy(out, run);
    return out;
  }

  // A done run's energy result and its 15-minute CSV, when its energy step stored them.
  void add_energy(nlohmann::json& out, const RunRow& run) {
    const auto prefix = run_prefix(run.user_id, run.id);
    const auto sign = signer();
    if (ctx_->objects.stat(blob::projects_location, prefix + energy::energy_result_name))
      out["energyResultBlobUrl"] = *sign(prefix + energy::energy_result_name);
    // Runs whose exports were stored with the CSV already list it; each kind is listed once.
    auto& listed = out["exportsBlobUrls"];
    const bool has_csv = std::any_of(listed.begin(), listed.end(), [](const nlohmann::json& e) {
      return e.is_object() && e.value("kind", std::string()) == energy::energy_csv_kind;
    });
    if (has_csv) return;
    if (const auto csv = ctx_->objects.stat(blob::projects_location, prefix + energy::energy_csv_name))
      listed.push_back({{"kind", energy::energy_csv_kind},
                        {"url", *sign(prefix + energy::energy_csv_name)},
                        {"contentType", "text/csv"},
                        {"sizeBytes", csv->size}});
  }

  RunRow load(const ApiRequest& r) {
    const auto id = r.param(2);
    auto run = store_->find(r.user.user_id, r.param(1), id);
    if (!run) throw server::not_found("Run not found: " + id);
    return *run;
  }

  Reply create(const ApiRequest& r) {
    const auto project_id = r.param(1);
    const auto project = projects_->find(r.user.user_id, project_id);
    if (!project) throw server::not_found("Project not found: " + project_id);
    const auto req = check_create_run_request(r.json_object());
    const auto& parsed = project->parsed_kmz;
    if (!parsed.is_object() || !parsed.contains("boundaries") || !parsed["boundaries"].is_array())
      throw server::validation_error(
          "The project's KMZ has not been parsed yet; parse it before generating a layout",
          {{"issues", {{{"path", "projectId"}, {"message", "KMZ not parsed"}}}}});

    auto params = req.params;
    pin_electrical(r.user.user_id, params);
    const auto snapshot = snapshot_weather(r.user.user_id, project_id, params);
    const auto outcome = store_->create({r.user.user_id, project_id, req.name, params, req.inputs_snapshot,
                                         req.idempotency_key, parsed["boundaries"], req.sweep});
    if (outcome.created)
      executor_->wake();
    else if (snapshot)
      ctx_->objects.remove(blob::projects_location, *snapshot);  // a replay keeps its own

    // The local cloud computes and stores results itself; the upload address the contract
    // hands out with a run is for an object of the run that nothing reads.
    const auto upload_key = "runs/" + r.user.user_id + "/" + outcome.run.id + "/upload/layout.json";
    const auto upload = ctx_->objects.sign_upload(blob::projects_location, upload_key, "application/json", 0,
                                                  std::nullopt, ctx_->config.upload_url_lifetime);
    nlohmann::json data = {{"run", run_record(outcome.run)},
                           {"upload",
                            {{"uploadUrl", upload.url},
                             {"blobUrl", ctx_->objects.reference(blob::projects_location, upload_key)},
                             {"expiresAt", upload.expires_at},
                             {"type", "layout"}}}};
    return outcome.created ? Reply::created(std::move(data)) : Reply::ok(std::move(data));
  }

  // The voltages string sizing checks come from the module and inverter files the run names, read
  // again from the files themselves when the run is created: later changes to the library do not
  // touch the run, and whatever the client put in `electrical` is replaced. A file the user may
  // not see, or that is gone, gives nothing (string sizing then says it needs a module file).
  void pin_electrical(const std::string& user_id, nlohmann::json& params) {
    params.erase("electrical");
    nlohmann::json electrical = nlohmann::json::object();
    auto values = [&](hardware::Kind kind, const char* member) -> nlohmann::json {
      if (!params.contains(member) || !params[member].is_string()) return nullptr;
      try {
        hardware::HardwareStore files(ctx_->db);
        const auto row = files.find_visible(kind, user_id, params[member].get<std::string>());
        if (!row) return nullptr;
        if (const auto bytes = ctx_->objects.read_all(row->object_location, row->object_key))
          return (kind == hardware::Kind::module ? hardware::read_module_file(*bytes)
                                                 : hardware::read_inverter_file(*bytes))
              .values;
        return row->values;
      } catch (const std::exception& e) {
        spdlog::warn("run: the {} file {} could not be read: {}", hardware::kind_name(kind),
                     params[member].get<std::string>(), e.what());
        return nullptr;
      }
    };
    if (auto m = hardware::module_electrical(values(hardware::Kind::module, "module_file_id")); !m.is_null())
      electrical["module"] = std::move(m);
    if (auto i = hardware::inverter_electrical(values(hardware::Kind::inverter, "inverter_file_id"));
        !i.is_null())
      electrical["inverter"] = std::move(i);
    if (electrical.empty()) return;
    params["electrical"] = std::move(electrical);
    // Values outside what the parameters accept (a file with odd numbers) are left out rather
    // than failing the run.
    if (!layout::normalize_params(params)) params.erase("electrical");
  }

  // The weather file a run uses is the service's to name: whatever the client put in
  // `weather_csv_blob_url` and `weather_csv_metadata` is dropped, and a run that asks for the
  // project's file gets its own copy of it, which later changes to the project do not touch.
  // Answers the key of the copy.
  std::optional<std::string> snapshot_weather(const std::string& user_id, const std::string& project_id,
                                              nlohmann::json& params) {
    if (!params.contains("energy") || !params["energy"].is_object()) return std::nullopt;
    auto& energy = params["energy"];
    energy.erase("weather_csv_blob_url");
    energy.erase("weather_csv_metadata");
    if (energy.value("weather_source", "") != "pvgis_file") return std::nullopt;
    const auto weather = ctx_->services.find<projects::ProjectWeather>();
    const auto file = weather ? weather->current(project_id) : std::nullopt;
    if (!file) return std::nullopt;
    auto bytes = ctx_->objects.read_all(file->location, file->key);
    if (!bytes) return std::nullopt;
    const auto key = std::string(weather_snapshot_prefix) + user_id + "/" + crypto::uuid_v4() + ".csv";
    if (!ctx_->objects.put_bytes(blob::projects_location, key, "text/csv", *bytes)) {
      spdlog::error("run of project {}: the weather file could not be copied", project_id);
      throw server::internal_error();
    }
    const auto reference = ctx_->objects.reference(blob::projects_location, key);
    auto record = file->record;
    record["blobUrl"] = reference;
    energy["weather_csv_blob_url"] = reference;
    energy["weather_csv_metadata"] = std::move(record);
    return key;
  }

  Reply get(const ApiRequest& r) { return Reply::ok(detail(load(r))); }

  Reply cancel(const ApiRequest& r) {
    const auto id = r.param(2);
    if (!store_->cancel(r.user.user_id, r.param(1), id)) throw server::not_found("Run not found: " + id);
    executor_->run_cancelled(id);
    return Reply::ok(detail(load(r)));
  }

  Reply remove(const ApiRequest& r) {
    const auto id = r.param(2);
    if (!store_->soft_delete(r.user.user_id, r.param(1), id)) throw server::not_found("Run not found: " + id);
    executor_->run_cancelled(id);
    return Reply::empty();
  }

  server::Context* ctx_ = nullptr;
  std::shared_ptr<RunStore> store_;
  std::unique_ptr<projects::ProjectStore> projects_;
  std::shared_ptr<WorkerPool> executor_;
};

const server::RegisterModule registered("runs", server::order::runs,
                                        [] { return std::make_unique<RunRoutes>(); });

}  // namespace
}  // namespace tessaray::cloud::runs
