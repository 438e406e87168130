// The weather operations of the API: upload (with its Idempotency-Key), delete, and the signed
// download address of a project's weather CSV. The module also tells the project records (and the
// runs) which file a project carries.
#include <spdlog/spdlog.h>

#include "cloud/blob/object_store.hpp"
#include "cloud/common/time.hpp"
#include "cloud/crypto/hashing.hpp"
#include "cloud/projects/project_store.hpp"
#include "cloud/projects/project_weather.hpp"
#include "cloud/server/module.hpp"
#include "cloud/weather/records.hpp"
#include "cloud/weather/weather_csv.hpp"
#include "cloud/weather/weather_store.hpp"

namespace tessaray::cloud::weather {
namespace {

using server::ApiRequest;
using server::Reply;

// The one capture group is the project id, which project_of() reads as param(1).
const std::string weather_path = R"(/v2/projects/([^/]+)/weather)";
constexpr std::size_t max_file_bytes = 64u << 20;  // a 10-minute series of several years fits
constexpr std::size_t max_key_length = 200;

// Lets other modules ask for a project's current file without reaching the rest of the store. It
// shares ownership, so the store lives as long as either user of it.
class WeatherDirectory final : public projects::ProjectWeather {
 public:
  explicit WeatherDirectory(std::shared_ptr<WeatherStore> store) : store_(std::move(store)) {}
  std::optional<projects::WeatherFile> current(const std::string& project_id) override {
    return store_->find(project_id);
  }

 private:
  std::shared_ptr<WeatherStore> store_;
};

// The handlers use ctx_, store_ and projects_, so start() sets all three before it registers a
// route. Each handler begins with project_of().
class WeatherRoutes final : public server::Module {
 public:
  std::vector<store::Migration> migrations() const override { return WeatherStore::migrations(); }

  void start(server::Context& ctx, server::Router& router) override {
    ctx_ = &ctx;
    store_ = std::make_shared<WeatherStore>(ctx.db);
    projects_ = std::make_unique<projects::ProjectStore>(ctx.db);
    ctx.services.provide<projects::ProjectWeather>(std::make_shared<WeatherDirectory>(store_));

    // The CSV comes in a form: room for the form's own lines besides the largest file.
    router.post(
        weather_path, [this](const ApiRequest& r) { return upload(r); }, max_file_bytes + 64 * 1024);
    router.del(weather_path, [this](const ApiRequest& r) { return remove(r); });
    router.get(weather_path + "/download", [this](const ApiRequest& r) { return download(r); });
  }

 private:
  // The lookup includes the caller's user id, so a project not found for this user gives the same
  // "not found" as one that does not exist.
  std::string project_of(const ApiRequest& r) {
    const auto id = r.param(1);
    if (!projects_->find(r.user.user_id, id)) throw server::not_found("Project not found: " + id);
    return id;
  }

  // The order matters: the file is stored before the record that points to it, and the replaced
  // file is removed only after the new record is in place. An upload refused on the way leaves the
  // project's current weather as it was.
  Reply upload(const ApiRequest& r) {
    const auto project_id = project_of(r);
    std::optional<std::string> key;
    if (r.http.has_header("Idempotency-Key")) {
      key = r.http.get_header_value("Idempotency-Key");
      if (key->empty() || key->size() > max_key_length)
        throw server::validation_error(
            "Idempotency-Key must be 1 to 200 characters",
            {{"issues", {{{"path", "Idempotency-Key"}, {"message", "bad length"}}}}});
      // A repeated key is answered before the form is looked at, so a retry gets the first answer
      // without its file being parsed or stored again.
      if (auto answer = store_->replay(project_id, *key)) return Reply::created(std::move(*answer));
    }
    if (!r.http.is_multipart_form_data() || !r.http.has_file("file"))
      throw server::validation_error(
          "The upload must be multipart/form-data with the CSV in a part named \"file\"",
          {{"issues", {{{"path", "file"}, {"message", "part missing"}}}}});
    const auto part = r.http.get_file_value("file");
    // The route accepts 64 KB more than the largest file, so a file slightly over the limit can
    // get this far and is refused here with a clear message.
    if (part.content.size() > max_file_bytes)
      throw server::validation_error("The weather CSV is larger than 64 MB",
                                     {{"issues", {{{"path", "file"}, {"message", "too large"}}}}});

    const auto series = read_weather_csv(part.content);
    if (!series) {
      // Besides the general message, the reply lists the problem rows with their line numbers, so
      // that the user can mend the file.
      auto rows = nlohmann::json::array();
      for (const auto& row : series.error().rows)
        rows.push_back({{"line", row.line}, {"problem", row.problem}});
      throw server::validation_error(
          series.error().message,
          {{"issues", {{{"path", "file"}, {"message", series.error().message}}}}, {"rows", rows}});
    }

    // A fresh UUID gives each upload its own object, so a new file does not overwrite the one the
    // current record still points to.
    const auto object_key = "weather/" + r.user.user_id + "/" + project_id + "/" + crypto::uuid_v4() + ".csv";
    const auto location = std::string(blob::projects_location);
    const auto stored = ctx_->objects.put_bytes(location, object_key, "text/csv", part.content);
    // Leaving here keeps the store untouched: no record is written for a file that was not stored.
    if (!stored) {
      spdlog::error("weather upload of project {}: the file could not be stored", project_id);
      throw server::internal_error();
    }
    const StoredFile file{ctx_->objects.reference(location, object_key), clean_file_name(part.filename),
                          stored->sha256, static_cast<std::int64_t>(part.content.size()),
                          common::iso_utc_now()};
    auto record = weather_record(file, series->file_type, summarize(*series));
    // The key goes in together with the record, because the earlier replay check may have passed
    // for two uploads at once. The result tells whether this one was stored or another came first.
    auto put = store_->put(project_id, {record, location, object_key}, key);
    if (put.replayed) {
      // Another upload with this key was stored while this one was read: its answer stands.
      ctx_->objects.remove(location, object_key);
      return Reply::created(std::move(*put.replayed));
    }
    // Nothing points to the former file any more once its record has been replaced.
    if (put.replaced) ctx_->objects.remove(put.replaced->location, put.replaced->key);
    return Reply::created(std::move(record));
  }

  // The record goes first and then its file, so no record is left pointing to a removed object. A
  // project without weather gets the same empty reply, which makes a repeated delete harmless.
  Reply remove(const ApiRequest& r) {
    const auto project_id = project_of(r);
    if (const auto old = store_->remove(project_id)) ctx_->objects.remove(old->location, old->key);
    return Reply::empty();
  }

  Reply download(const ApiRequest& r) {
    const auto project_id = project_of(r);
    const auto file = store_->find(project_id);
    if (!file) throw server::not_found("The project has no weather CSV: " + project_id);
    // The client gets a signed address to fetch the file from, valid for the configured lifetime,
    // and the CSV does not pass through this handler.
    const auto address =
        ctx_->objects.sign_download(file->location, file->key, ctx_->config.download_url_lifetime);
    return Reply::ok(
        {{"url", address.url}, {"expiresAt", address.expires_at}, {"fileName", file->record["fileName"]}});
  }

  // Borrowed from the server and null until start() runs, so the context must outlive this module.
  server::Context* ctx_ = nullptr;
  std::shared_ptr<WeatherStore> store_;
  std::unique_ptr<projects::ProjectStore> projects_;
};

// Constructing this constant at program start registers the module; the function given here builds
// the routes object when it is called.
const server::RegisterModule registered("weather", server::order::later,
                                        [] { return std::make_unique<WeatherRoutes>(); });

}  // namespace
}  // namespace tessaray::cloud::weather
