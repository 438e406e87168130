// The project operations of the API: KMZ upload addresses, create, list, get, patch, delete and
// parse-kmz. Every operation is scoped to the caller; another user's project is NOT_FOUND.
#include <spdlog/spdlog.h>

#include "cloud/blob/object_store.hpp"
#include "cloud/common/time.hpp"
#include "cloud/crypto/hashing.hpp"
#include "cloud/projects/project_weather.hpp"
#include "cloud/projects/records.hpp"
#include "cloud/projects/requests.hpp"
#include "cloud/server/module.hpp"

#ifdef TESSARAY_HAVE_KMZ
#include "cloud/kmz/kmz.hpp"
#endif

namespace tessaray::cloud::projects {
namespace {

using server::ApiRequest;
using server::Reply;

constexpr std::string_view kmz_content_type = "application/vnd.google-earth.kmz";
// Group 1 is the project id that handlers read with param(1). It excludes slashes, so it cannot
// run into a following /parse-kmz.
const std::string project_path = R"(/v2/projects/([^/]+))";

// Objects of a user's KMZ uploads live under this prefix; a reference elsewhere is not theirs.
std::string kmz_prefix(const std::string& user_id) { return "kmz/" + user_id + "/"; }

server::ApiError project_not_found(const std::string& id) {
  return server::not_found("Project not found: " + id);
}

// Handlers capture this and use ctx_ and store_, both set in start, so the module has to outlive
// the routes it registers.
class ProjectRoutes final : public server::Module {
 public:
  std::vector<store::Migration> migrations() const override { return ProjectStore::migrations(); }

  void start(server::Context& ctx, server::Router& router) override {
    ctx_ = &ctx;
    store_ = std::make_unique<ProjectStore>(ctx.db);

    router.post("/v2/blobs/kmz-upload-url", [this](const ApiRequest& r) { return upload_url(r); });
    router.post("/v2/projects", [this](const ApiRequest& r) { return create(r); });
    router.get("/v2/projects", [this](const ApiRequest& r) { return list(r); });
    router.get(project_path, [this](const ApiRequest& r) { return get(r); });
    router.patch(project_path, [this](const ApiRequest& r) { return patch(r); });
    router.del(project_path, [this](const ApiRequest& r) { return remove(r); });
    router.post(project_path + "/parse-kmz", [this](const ApiRequest& r) { return parse(r); });
  }

 private:
  // Looked up on each call and may be null; list and get then answer as if the projects had no
  // runs.
  std::shared_ptr<ProjectRuns> runs() const { return ctx_->services.find<ProjectRuns>(); }

  // The project's weather record, or null.
  nlohmann::json weather_of(const std::string& project_id) const {
    const auto provider = ctx_->services.find<ProjectWeather>();
    const auto file = provider ? provider->current(project_id) : std::nullopt;
    return file ? file->record : nlohmann::json(nullptr);
  }

  // First step of creating a project: the client uploads to uploadUrl, then passes blobUrl to
  // create as kmzBlobUrl. No project row is written here. The declared size and digest go into the
  // signing call.
  Reply upload_url(const ApiRequest& r) {
    const auto req = check_upload_url_request(r.json_object());
    // The user's prefix in the key is what create later checks for ownership.
    const auto key = kmz_prefix(r.user.user_id) + crypto::uuid_v4() + ".kmz";
    const auto location = std::string(blob::projects_location);
    const auto signed_url = ctx_->objects.sign_upload(location, key, kmz_content_type, req.kmz_size,
                                                      req.kmz_sha256, ctx_->config.upload_url_lifetime);
    return Reply::ok({{"uploadUrl", signed_url.url},
                      {"blobUrl", ctx_->objects.reference(location, key)},
                      {"expiresAt", signed_url.expires_at}});
  }

  Reply create(const ApiRequest& r) {
    const auto req = check_create_request(r.json_object());
    // Ownership is settled from the reference alone, before the object store is asked about the
    // object. The slash that ends the prefix matters: kmz/u1/ does not match a key under kmz/u12/.
    const auto object = ctx_->objects.parse_reference(req.kmz_blob_url);
    if (!object || object->first != blob::projects_location ||
        !object->second.starts_with(kmz_prefix(r.user.user_id)))
      throw server::validation_error("kmzBlobUrl does not refer to an uploaded KMZ",
                                     {{"issues", {{{"path", "kmzBlobUrl"}, {"message", "unknown object"}}}}});
    const auto info = ctx_->objects.stat(object->first, object->second);
    if (!info)
      throw server::validation_error(
          "No KMZ has been uploaded to kmzBlobUrl",
          {{"issues", {{{"path", "kmzBlobUrl"}, {"message", "object not uploaded"}}}}});
    // Compares the client's digest with the one the object store reports, so the file need not be
    // read here.
    if (info->sha256 != req.kmz_sha256)
      throw server::validation_error("kmzSha256 does not match the uploaded KMZ",
                                     {{"issues", {{{"path", "kmzSha256"}, {"message", "digest mismatch"}}}}});

    const auto now = common::iso_utc_now();
    // The values are positional and must follow the field order of ProjectRow; many neighbours are
    // strings, so a swap would still compile. One timestamp serves both times, which makes them
    // equal on a new project. The null before them is the parse result, filled in later by parse.
    ProjectRow row{crypto::uuid_v4(),
                   r.user.user_id,
                   req.name,
                   req.kmz_blob_url,
                   object->first,
                   object->second,
                   req.kmz_sha256,
                   req.edits,
                   req.boundary_geojson,
                   nullptr,
                   now,
                   now,
                   std::nullopt};
    store_->insert(row);
    return Reply::created(project_record(row));
  }

  Reply list(const ApiRequest& r) {
    const auto rows = store_->list(r.user.user_id);
    std::map<std::string, RunDigest> digests;
    // Digests for all listed projects are fetched in one call instead of one call per project. A
    // project without an entry gets a default RunDigest below.
    if (auto provider = runs()) {
      std::vector<std::string> ids;
      for (const auto& row : rows) ids.push_back(row.id);
      digests = provider->digests(ids);
    }
    auto out = nlohmann::json::array();
    for (const auto& row : rows) {
      const auto it = digests.find(row.id);
      out.push_back(project_summary(row, it == digests.end() ? RunDigest{} : it->second));
    }
    return Reply::ok(std::move(out));
  }

  // Shared by get and parse. It throws when the store finds no row for this user and id, so
  // callers can use the result unchecked.
  ProjectRow load(const ApiRequest& r) {
    const auto id = r.param(1);
    auto row = store_->find(r.user.user_id, id);
    if (!row) throw project_not_found(id);
    return *row;
  }

  Reply get(const ApiRequest& r) {
    const auto row = load(r);
    const auto download =
        ctx_->objects.sign_download(row.kmz_location, row.kmz_key, ctx_->config.download_url_lifetime);
    auto provider = runs();
    auto out =
        project_detail(row, download.url, provider ? provider->summaries(row.id) : nlohmann::json::array());
    // project_record always puts null here, so the real value has to be set after the record is
    // built.
    out["weatherCsv"] = weather_of(row.id);
    return Reply::ok(std::move(out));
  }

  Reply patch(const ApiRequest& r) {
    const auto id = r.param(1);
    const auto req = check_patch_request(r.json_object());
    // Lookup and change are one store call keyed by user and id, so no separate load is needed; an
    // empty result means not found.
    auto row = store_->update(r.user.user_id, id, req.name, req.edits);
    if (!row) throw project_not_found(id);
    auto out = project_record(*row);
    out["weatherCsv"] = weather_of(row->id);
    return Reply::ok(std::move(out));
  }

  Reply remove(const ApiRequest& r) {
    const auto id = r.param(1);
    // Only the row is marked through the store; this handler leaves the KMZ object alone.
    if (!store_->soft_delete(r.user.user_id, id)) throw project_not_found(id);
    return Reply::empty();
  }

  // Reads the uploaded KMZ, parses it, stores the result on the project and returns that same
  // result. Nothing is stored when parsing fails.
  Reply parse(const ApiRequest& r) {
    const auto row = load(r);
    auto bytes = ctx_->objects.read_all(row.kmz_location, row.kmz_key);
    if (!bytes) throw server::not_found("The project's KMZ file is missing: " + row.id);
#ifdef TESSARAY_HAVE_KMZ
    const auto parsed =
        kmz::parse_and_validate(std::span{reinterpret_cast<const std::byte*>(bytes->data()), bytes->size()});
    // The file is no longer needed, so its memory is given up before the result is stored.
    // Clearing alone would keep the capacity.
    bytes->clear();
    bytes->shrink_to_fit();
    if (!parsed) {
      const auto& f = parsed.error();
      if (f.code == "KMZ_VALIDATION_FAILED") {
        // Clients get an object with a failures member in every case: a bare array [a, b] becomes
        // {"failures": [a, b]}, and null becomes {"failures": []}. An object that already has the
        // member passes unchanged.
        nlohmann::json details = f.details;
        if (details.is_array()) details = {{ "failures", details }};
        if (!details.is_object() || !details.contains("failures"))
          details = {{ "failures", nlohmann::json::array() }};
        throw server::ApiError("KMZ_VALIDATION_FAILED", 422, f.message, details);
      }
      // Any other parse error is a 400 rather than a 422, and details that are not an object are
      // sent as null.
      throw server::ApiError("INVALID_KMZ", 400, f.message,
                             f.details.is_object() ? f.details : nlohmann::json(nullptr));
    }
    // Time has passed since load, so an empty result is handled again as not found. Once stored,
    // the result replaces boundary_geojson as the source of the summary's outline.
    auto updated = store_->set_parsed(r.user.user_id, row.id, *parsed);
    if (!updated) throw project_not_found(row.id);
    return Reply::ok(*parsed);
#else
    // A missing project or file has already been answered as not found by now, in this build too.
    spdlog::error("parse-kmz called, but this build has no KMZ reader");
    throw server::internal_error();
#endif
  }

  // Borrowed from the server, not owned; null until start runs.
  server::Context* ctx_ = nullptr;
  std::unique_ptr<ProjectStore> store_;
};

// Constructing this object registers the module during static initialisation; the lambda creates
// the instance later.
const server::RegisterModule registered("projects", server::order::projects,
                                        [] { return std::make_unique<ProjectRoutes>(); });

}  // namespace
}  // namespace tessaray::cloud::projects
