// The hardware operations of the API: list, upload and delete of module (.PAN) and inverter
// (.OND) files. Uploads are read at once and stored with what was read, whatever the outcome;
// the original bytes go to the object store and come back through signed download addresses.
// At start the managed catalogue is brought up to date from the files compiled into the server.
#include <spdlog/spdlog.h>

#include <cctype>

#include "cloud/blob/object_store.hpp"
#include "cloud/common/text.hpp"
#include "cloud/common/time.hpp"
#include "cloud/crypto/hashing.hpp"
#include "cloud/hardware/catalogue.hpp"
#include "cloud/hardware/file_readers.hpp"
#include "cloud/hardware/records.hpp"
#include "cloud/hardware/text_decoding.hpp"
#include "cloud/server/module.hpp"

namespace tessaray::cloud::hardware {
namespace {

using server::ApiRequest;
using server::Reply;

// The largest file accepted (256 KiB); real files are a few kilobytes.
constexpr std::size_t max_file_size = 262'144;
constexpr std::size_t max_file_name = 255;
constexpr std::string_view stored_type = "application/octet-stream";

// What differs between the two kinds of file, so that one set of handlers serves both. The route
// handlers keep a pointer to these entries, which therefore have to live as long as the routes;
// the two constants below do.
struct KindInfo {
  Kind kind;
  const char* path;       // of the collection
  const char* noun;       // "Module file"
  const char* extension;  // of stored objects
};
constexpr KindInfo modules{Kind::module, "/v2/hardware/modules", "Module file", ".pan"};
constexpr KindInfo inverters{Kind::inverter, "/v2/hardware/inverters", "Inverter file", ".ond"};

// Every kind other than `module` goes to the inverter reader, so a third kind would need its own
// branch here.
FileReading read_file(Kind kind, std::string_view bytes) {
  return kind == Kind::module ? read_module_file(bytes) : read_inverter_file(bytes);
}

// The name as uploaded, without any folders a client may have sent, as UTF-8.
std::string file_name_of(const std::string& sent) {
  // Decoding comes first so that the later steps work on UTF-8, which the JSON answer needs too.
  auto name = decode_text(sent);
  // Both separators count, whatever system the client runs on: "C:\plans\a.pan" and "plans/a.pan"
  // both become "a.pan". A name ending in a separator becomes empty and ends up as "unnamed".
  if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
  // Trailing spaces are removed after this step, because dropping characters or shortening the
  // name can leave a space at its end.
  name = common::without_control_characters(name, max_file_name);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name.empty() ? "unnamed" : name;
}

// Only `text` is lower-cased, so `end` must be given in lower case: ".pan" matches "X.PAN", but
// ".PAN" as `end` would match nothing.
bool ends_with_any_case(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) != end[i]) return false;
  return true;
}

// The handlers use `ctx_` and `store_`, which are null until `start` has run. Routes are
// registered as the last step there, after both are set.
class HardwareRoutes final : public server::Module {
 public:
  std::vector<store::Migration> migrations() const override { return HardwareStore::migrations(); }

  // The order matters: `load_catalogue` uses both the context and the store, and it finishes
  // before the first route is added. The handlers capture `this`, so the module must outlive the
  // router, and the context must outlive the module's use of it.
  void start(server::Context& ctx, server::Router& router) override {
    ctx_ = &ctx;
    store_ = std::make_unique<HardwareStore>(ctx.db);
    load_catalogue();
    // Iterating over pointers lets the lambdas capture the address of a namespace constant;
    // capturing a reference to a loop copy would dangle.
    for (const auto* info : {&modules, &inverters}) {
      const std::string path = info->path;
      router.get(path, [this, info](const ApiRequest& r) { return list(*info, r); });
      // Room for the form's own lines besides the largest file; a larger body is refused 413
      // before it is read.
      router.post(
          path, [this, info](const ApiRequest& r) { return upload(*info, r); }, max_file_size + 16 * 1024);
      // The group matches exactly one path segment, without a slash, and is what `remove` reads as
      // parameter 1.
      router.del(path + "/([^/]+)", [this, info](const ApiRequest& r) { return remove(*info, r); });
    }
  }

 private:
  // The address is signed anew on each call and not stored in the row, because it holds only for
  // the configured lifetime. Without an address the record carries null.
  std::optional<std::string> download_url(const HardwareRow& row) const {
    return ctx_->objects
        .sign_download(row.object_location, row.object_key, ctx_->config.download_url_lifetime)
        .url;
  }

  // The user id is handed to the store, which selects the rows; nothing is filtered here. One
  // download address is signed for each row.
  Reply list(const KindInfo& info, const ApiRequest& r) {
    auto out = nlohmann::json::array();
    for (const auto& row : store_->list(info.kind, r.user.user_id))
      out.push_back(file_record(row, download_url(row)));
    return Reply::ok(std::move(out));
  }

  Reply upload(const KindInfo& info, const ApiRequest& r) {
    if (!r.http.is_multipart_form_data() || !r.http.has_file("file"))
      throw server::validation_error("Send the file as the multipart part \"file\"",
                                     {{"issues", {{{"path", "file"}, {"message", "missing"}}}}});
    const auto part = r.http.get_file_value("file");
    // The route's body limit leaves 16 KiB for the form around the file, so a file slightly too
    // large can still arrive here. 262,144 bytes pass; 262,145 are answered with 413.
    if (part.content.size() > max_file_size)
      throw server::ApiError("VALIDATION_ERROR", 413,
                             "The file has " + std::to_string(part.content.size()) + " bytes; at most " +
                                 std::to_string(max_file_size) + " bytes are accepted");

    // The object key is built from a fresh UUID and the kind's extension, never from the name the
    // client sent, so two uploads of the same file name get separate objects.
    const auto id = crypto::uuid_v4();
    const auto key = "hardware/" + id + info.extension;
    const auto location = std::string(blob::projects_location);
    // The bytes are stored before the row is inserted, so a failure here ends the request without
    // a row that points to a missing object.
    if (!ctx_->objects.put_bytes(location, key, stored_type, part.content)) {
      spdlog::error("could not store the uploaded {} {}", kind_name(info.kind), id);
      throw server::internal_error();
    }
    // A reading that failed does not stop the upload: its status and error go into the row, and
    // the client sees them in the created record.
    auto reading = read_file(info.kind, part.content);
    const auto now = common::iso_utc_now();
    // The initialisers are positional and must follow the member order of `HardwareRow`. "USER" is
    // the provenance that `remove` later requires, and the same `now` is used twice so that both
    // timestamps of a new row agree.
    HardwareRow row{id,
                    info.kind,
                    "USER",
                    r.user.user_id,
                    file_name_of(part.filename),
                    std::nullopt,
                    static_cast<std::int64_t>(part.content.size()),
                    crypto::sha256_hex(part.content),
                    reading.status,
                    reading.error,
                    std::move(reading.values),
                    location,
                    key,
                    now,
                    now};
    store_->insert(row);
    return Reply::created(file_record(row, download_url(row)));
  }

  // The lookup comes before the deletion so that the answers can differ: a file the user cannot
  // see is not found, while a visible catalogue file gives a conflict.
  Reply remove(const KindInfo& info, const ApiRequest& r) {
    const auto id = r.param(1);
    const auto row = store_->find_visible(info.kind, r.user.user_id, id);
    if (!row) throw server::not_found(std::string(info.noun) + " not found: " + id);
    if (row->provenance != "USER")
      throw server::conflict("Files of the managed catalogue cannot be deleted: " + row->original_file_name);
    // The row may have gone since the lookup, for instance through a second delete request; the
    // loser then gets the same not-found answer.
    if (!store_->remove_owned(info.kind, r.user.user_id, id))
      throw server::not_found(std::string(info.noun) + " not found: " + id);
    // The object goes after its row, so no listed row is left pointing to bytes already deleted.
    ctx_->objects.remove(row->object_location, row->object_key);
    return Reply::empty();
  }

  // Adds or refreshes each catalogue file whose bytes changed since the last start.
  void load_catalogue() {
    const auto location = std::string(blob::projects_location);
    for (const auto& file : catalogue_files()) {
      // The extension alone decides the kind: any catalogue file not ending in ".pan" is taken as
      // an inverter.
      const bool is_module = ends_with_any_case(file.name, ".pan");
      const auto kind = is_module ? Kind::module : Kind::inverter;
      // The id depends only on the kind and the name without its extension, so it is the same at
      // every start and finds the earlier row. Renaming a catalogue file therefore creates a new
      // entry.
      const auto stem = std::string(file.name.substr(0, file.name.rfind('.')));
      const auto id = "catalogue-" + std::string(kind_name(kind)) + "-" + stem;
      const auto sha = crypto::sha256_hex(file.bytes);
      const auto existing = store_->find(id);
      // Only the bytes are compared. An unchanged file is neither stored nor read again, so a
      // change in the readers alone leaves the stored values as they were.
      if (existing && existing->file_sha256 == sha) continue;
      const auto key = "hardware/catalogue/" + std::string(file.name);
      // One file that cannot be stored does not stop the others. Its row keeps the old hash, or
      // stays absent, so the next start tries it again.
      if (!ctx_->objects.put_bytes(location, key, stored_type, file.bytes)) {
        spdlog::error("could not store the catalogue file {}", file.name);
        continue;
      }
      // A catalogue file that does not read cleanly is logged and still stored with its status, as
      // an upload would be.
      auto reading = read_file(kind, file.bytes);
      if (reading.status != "OK")
        spdlog::warn("catalogue file {}: {}", file.name, reading.error.value_or(""));
      const auto now = common::iso_utc_now();
      // A refreshed file keeps its first creation time and gets a new update time; a new one gets
      // `now` for both. "SYSTEM" with no owner is what makes `remove` refuse it.
      store_->put_catalogue({id, kind, "SYSTEM", std::nullopt, std::string(file.name), std::nullopt,
                             static_cast<std::int64_t>(file.bytes.size()), sha, reading.status, reading.error,
                             std::move(reading.values), location, key, existing ? existing->created_at : now,
                             now});
    }
  }

  server::Context* ctx_ = nullptr;
  std::unique_ptr<HardwareStore> store_;
};

// This object is initialised with the program's other static objects and carries the factory for
// the module, so nothing in this namespace calls `HardwareRoutes` directly.
const server::RegisterModule registered("hardware", server::order::later,
                                        [] { return std::make_unique<HardwareRoutes>(); });

}  // namespace
}  // namespace tessaray::cloud::hardware
