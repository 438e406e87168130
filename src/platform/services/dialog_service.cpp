/*
 * Registers the dialog commands on the bridge, plus handlers that refuse to run programs. Each
 * dialog command decodes its JSON arguments, answers with an error text before anything is shown
 * if one is wrong, and otherwise hands a plain struct to the backend. The backend's callback then
 * turns the outcome into the reply. Picked paths enter the scopes before that reply goes out, so
 * the page can use a path as soon as it has it. The backend and the scopes are captured by
 * reference and must outlive the registered handlers.
 */
#include <filesystem>

#include "platform/args.hpp"
#include "platform/services/services.hpp"

namespace tessaray::platform {

namespace {

// Null means no filters. One bad entry refuses the whole list, so a dialog is not shown with some
// of its filters missing. An empty `extensions` list passes, an empty extension does not.
std::expected<std::vector<FileFilter>, std::string> decode_filters(const Args& args) {
  std::vector<FileFilter> filters;
  const Json& raw = args.raw("filters");
  if (raw.is_null()) return filters;
  if (!raw.is_array()) return fail(args.error("filters", "expected a list"));
  for (const Json& f : raw) {
    // The order matters: `f` is const, and reading a missing key of a const JSON object is
    // undefined, so `contains` has to come before each `[]`.
    if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions") ||
        !f["extensions"].is_array())
      return fail(args.error("filters", "each filter needs a name and a list of extensions"));
    FileFilter filter{f["name"].get<std::string>(), {}};
    for (const Json& e : f["extensions"]) {
      if (!e.is_string() || e.get<std::string>().empty())
        return fail(args.error("filters", "an extension must be a non-empty text"));
      filter.extensions.push_back(e.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

// Where a save dialog starts and the name it proposes: an absolute default path names both; a
// bare name (or a relative path) is put in `save_folder`.
void place(SaveDialog& dialog, const std::filesystem::path& save_folder) {
  // With `save_folder` /home/u/Downloads, "site.kmz" gives that folder and the name site.kmz. No
  // default path leaves "/home/u/Downloads/", which has no file name, so only the folder is set.
  std::filesystem::path wanted = dialog.default_path.value_or("");
  if (!wanted.is_absolute()) wanted = save_folder / wanted;
  wanted = wanted.lexically_normal();
  // "/data/maps/" proposes no name, while "/data/maps" proposes "maps" in /data: the trailing
  // separator decides, the disk is not consulted.
  if (wanted.has_filename()) dialog.name = wanted.filename().string();
  dialog.folder = wanted.parent_path().string();  // also drops the trailing separator of a folder
}

}  // namespace

void register_dialog_service(Bridge& bridge, DialogBackend& dialogs, PathScope& write, PathScope& open,
                             std::filesystem::path save_folder) {
  bridge.add_async("dialog.open", [&dialogs, &write](const Json& json, Reply reply) {
    Args args("dialog.open", json);
    auto multiple = args.flag("multiple", false);
    auto directory = args.flag("directory", false);
    auto title = args.optional_text("title");
    auto filters = decode_filters(args);
    if (auto e = first_error(multiple, directory, title, filters)) return reply(fail(*e));
    OpenDialog dialog{*multiple, *directory, *title, *filters};
    // The callback may run after this handler has returned, so it holds copies of `reply` and
    // `multiple`. `dialog` itself ends with the handler.
    dialogs.open(dialog, [reply, multiple = *multiple, &write](Picked picked) {
      if (!picked) return reply(fail(picked.error()));
      if (picked->empty()) return reply(Json(nullptr));
      for (const auto& p : *picked) write.allow_picked(p);
      // The request decides the shape, not the number of paths: with `multiple`, one pick is still
      // a list of one.
      reply(multiple ? Json(*picked) : Json(picked->front()));
    });
  });

  bridge.add_async("dialog.save", [&dialogs, &write, &open, save_folder](const Json& json, Reply reply) {
    Args args("dialog.save", json);
    auto title = args.optional_text("title");
    auto default_path = args.optional_text("defaultPath");
    auto filters = decode_filters(args);
    if (auto e = first_error(title, default_path, filters)) return reply(fail(*e));
    SaveDialog dialog{*title, *default_path, *filters, {}, {}};
    place(dialog, save_folder);
    dialogs.save(dialog, [reply, &write, &open](Picked picked) {
      if (!picked) return reply(fail(picked.error()));
      if (picked->empty()) return reply(Json(nullptr));
      // The user chose this file: it may be written, and its folder shown ("Reveal").
      write.allow_picked(picked->front());
      open.allow_picked(picked->front());
      reply(Json(picked->front()));
    });
  });

  bridge.add_async("dialog.message", [&dialogs](const Json& json, Reply reply) {
    Args args("dialog.message", json);
    auto message = args.text("message");
    if (!message) return reply(fail(message.error()));
    auto title = args.optional_text("title");
    if (!title) return reply(fail(title.error()));
    auto kind_text = args.optional_text("kind");
    if (!kind_text) return reply(fail(kind_text.error()));
    // A missing kind compares unequal to both texts and stays info; a given text other than the
    // three names is refused.
    MessageKind kind = MessageKind::info;
    if (*kind_text == "warning")
      kind = MessageKind::warning;
    else if (*kind_text == "error")
      kind = MessageKind::error;
    else if (*kind_text && **kind_text != "info")
      return reply(fail(args.error("kind", "expected info, warning or error")));
    dialogs.message(MessageDialog{*message, *title, kind}, [reply] { reply(Json(nullptr)); });
  });

  bridge.add("dialog.confirm", RunOn::ui, [](const Json&) -> Result {
    return fail("confirm dialog: not allowed by the permission table");
  });
}

void register_execution_service(Bridge& bridge) {
  for (const char* name : {"shell.execute", "shell.spawn", "shell.kill"})
    bridge.add(name, RunOn::ui,
               [](const Json&) -> Result { return fail("run program: no program is allowed"); });
}

}  // namespace tessaray::platform
