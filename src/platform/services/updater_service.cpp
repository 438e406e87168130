// The page's update operations: check, download (with progress events on a name the page
// chooses), install, and both of the last two in one call. Each runs on a worker: they wait on
// the network and on the new program's start.
#include "platform/args.hpp"
#include "platform/services/services.hpp"
#include "platform/updater/updater.hpp"

namespace tessaray::platform {

namespace {

using updater::Updater;

Json offered_json(const updater::OfferedUpdate& offer) {
  auto optional = [](const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); };
  return Json{{"rid", offer.rid},
              {"version", offer.version},
              {"current_version", offer.current_version},
              {"date", optional(offer.date)},
              {"body", optional(offer.body)}};
}

// The event name the page listens on for this download's progress.
std::expected<std::string, std::string> event_name(const Args& args) {
  auto event = args.text("event");
  if (!event) return event;
  if (!Events::valid_name(*event))
    return fail(args.error("event", "expected letters, digits and - / : _ only"));
  return event;
}

std::expected<std::uint64_t, std::string> download(Updater& updater, Events& events, const Args& args) {
  auto rid = args.whole_number("rid");
  auto event = event_name(args);
  if (auto e = first_error(rid, event)) return fail(*e);
  return updater.download(*rid, [&](const Json& payload) { (void)events.emit(*event, payload); });
}

}  // namespace

void register_updater_service(Bridge& bridge, Events& events, std::shared_ptr<Updater> shared) {
  bridge.add("updater.check", RunOn::worker, [shared](const Json&) -> Result {
    auto offered = shared->check();
    if (!offered) return fail(offered.error());
    return *offered ? offered_json(**offered) : Json(nullptr);
  });
  bridge.add("updater.download", RunOn::worker, [shared, &events](const Json& json) -> Result {
    auto package = download(*shared, events, Args("updater.download", json));
    if (!package) return fail(package.error());
    return Json{{"package_rid", *package}};
  });
  bridge.add("updater.install", RunOn::worker, [shared](const Json& json) -> Result {
    Args args("updater.install", json);
    auto rid = args.whole_number("rid");
    auto package = args.whole_number("packageRid");
    if (auto e = first_error(rid, package)) return fail(*e);
    if (auto installed = shared->install(*rid, *package); !installed) return fail(installed.error());
    return Json(nullptr);
  });
  bridge.add("updater.download_and_install", RunOn::worker, [shared, &events](const Json& json) -> Result {
    Args args("updater.download_and_install", json);
    auto package = download(*shared, events, args);
    if (!package) return fail(package.error());
    if (auto installed = shared->install(*args.whole_number("rid"), *package); !installed)
      return fail(installed.error());
    return Json(nullptr);
  });
}

}  // namespace tessaray::platform
