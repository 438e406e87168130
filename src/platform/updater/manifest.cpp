/*
 * Turns the JSON text of a release manifest into a Manifest and picks the package for a target
 * from it. parse_manifest reads the members through optional_text and package_ref and stops at the
 * first one that is wrong, with an error that names its path. Of the platform entries it checks
 * and stores only the one for this_target, and package_for falls back on the top-level pair.
 */
#include "platform/updater/manifest.hpp"

#include <nlohmann/json.hpp>

namespace tessaray::platform::updater {

namespace {

using Json = nlohmann::json;

std::unexpected<std::string> bad(std::string_view what) {
  return std::unexpected("read update manifest: " + std::string(what));
}

// `where` is the member's path so far ("platforms.linux-x86_64.").
std::expected<std::optional<std::string>, std::string> optional_text(const Json& object, const char* name,
                                                                     const std::string& where = "") {
  auto it = object.find(name);
  // A member that is null counts as absent; only another type, such as a number, is an error.
  if (it == object.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return bad(where + name + ": expected a text");
  return std::optional<std::string>{it->get<std::string>()};
}

// `url` and `signature` of an object; absent when the object has neither.
std::expected<std::optional<PackageRef>, std::string> package_ref(const Json& object,
                                                                  const std::string& where) {
  auto url = optional_text(object, "url", where);
  if (!url) return std::unexpected(url.error());
  auto signature = optional_text(object, "signature", where);
  if (!signature) return std::unexpected(signature.error());
  // Neither member present is a valid "no package here", which the caller judges: fine at the top
  // level, an error in a platform entry.
  if (!*url && !*signature) return std::optional<PackageRef>{};
  // From here on at least one of the two is present, so the other is required. An empty text
  // counts as missing too: {"url":"u"} gives "signature: missing".
  if (!*url || url->value().empty()) return bad(where + "url: missing");
  if (!*signature || signature->value().empty()) return bad(where + "signature: missing");
  return std::optional<PackageRef>{PackageRef{**url, **signature}};
}

}  // namespace

std::expected<PackageRef, std::string> Manifest::package_for(std::string_view target) const {
  if (auto it = platforms.find(target); it != platforms.end()) return it->second;
  if (any_platform) return *any_platform;
  return std::unexpected("the update manifest has no package for this platform (" + std::string(target) +
                         ")");
}

std::expected<Manifest, std::string> parse_manifest(std::string_view body) {
  // With false as the third argument the parser does not throw on bad input but returns a
  // discarded value, tested on the next line.
  Json json = Json::parse(body, nullptr, false);
  if (json.is_discarded()) return bad("not valid JSON");
  if (!json.is_object()) return bad("expected a JSON object");
  Manifest m;
  auto version = optional_text(json, "version");
  if (!version) return std::unexpected(version.error());
  if (!*version) return bad("version: missing");
  auto parsed = parse_version(**version);
  if (!parsed) return bad("version: " + parsed.error());
  m.version = *parsed;
  m.version_text = **version;
  auto notes = optional_text(json, "notes");
  auto date = optional_text(json, "pub_date");
  if (!notes) return std::unexpected(notes.error());
  if (!date) return std::unexpected(date.error());
  m.notes = *notes;
  m.pub_date = *date;
  // The top-level pair is checked even when this platform has its own entry, so a url without a
  // signature there refuses the whole manifest.
  auto top = package_ref(json, "");
  if (!top) return std::unexpected(top.error());
  m.any_platform = *top;
  if (auto it = json.find("platforms"); it != json.end() && !it->is_null()) {
    if (!it->is_object()) return bad("platforms: expected an object keyed by target");
    for (const auto& [target, entry] : it->items()) {
      // Only this build's entry has to be sound; others are for other programs.
      if (target != this_target) continue;
      if (!entry.is_object()) return bad("platforms." + target + ": expected an object");
      auto ref = package_ref(entry, "platforms." + target + ".");
      if (!ref) return std::unexpected(ref.error());
      // package_ref reports an entry with neither member as absent, but a platform entry has to
      // name a package.
      if (!*ref) return bad("platforms." + target + ".url: missing");
      // `platforms` therefore holds at most one entry. package_for with another target can only
      // find the top-level package.
      m.platforms.emplace(target, **ref);
    }
  }
  return m;
}

}  // namespace tessaray::platform::updater
