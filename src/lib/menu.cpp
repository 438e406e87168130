/*
 * Builds the menu bar as plain data and maps a chosen item's id to the event name sent to the
 * page. Items of the program's own carry an id such as "help.about", while standard items carry
 * only a kind and an empty id. The id's prefix therefore decides whether a choice becomes an
 * event, and a new id group needs its prefix added to the check as well.
 */
#include "lib/menu.hpp"

#include <algorithm>

namespace tessaray::lib {

using platform::MenuItem;
using K = MenuItem::Kind;

namespace {
MenuItem own(std::string id, std::string label, std::string accelerator = "") {
  return MenuItem{K::own, std::move(id), std::move(label), std::move(accelerator)};
}
MenuItem standard(K kind, std::string label, std::string accelerator = "") {
  return MenuItem{kind, "", std::move(label), std::move(accelerator)};
}
const MenuItem separator{K::separator, "", "", ""};
}  // namespace

platform::MenuBar application_menu(std::string_view product_name) {
  platform::Submenu product{
      std::string(product_name),
      {standard(K::about, "&About"), separator, standard(K::services, "Services"), separator,
       standard(K::hide, "&Hide", "Ctrl+H"), standard(K::hide_others, "Hide Others", "Ctrl+Alt+H"),
       standard(K::show_all, "Show All"), separator, standard(K::quit, "&Exit")}};
  MenuItem open_kmz = own("file.open_kmz", "Open KMZ…", "CmdOrCtrl+O");
  platform::Submenu file{"File", {open_kmz, separator, standard(K::close_window, "Close window", "Alt+F4")}};
  platform::Submenu edit{
      "Edit",
      {standard(K::undo, "Undo", "Ctrl+Z"), standard(K::redo, "Redo", "Ctrl+Y"), separator,
       standard(K::cut, "Cu&t", "Ctrl+X"), standard(K::copy, "&Copy", "Ctrl+C"),
       standard(K::paste, "&Paste", "Ctrl+V"), standard(K::select_all, "Select &All", "Ctrl+A")}};
  // Ctrl+K toggles the palette (a second press closes it), while the item only opens it: the key
  // is left to the page's own shortcut instead of choosing the item.
  MenuItem palette = own("view.command_palette", "Command Palette", "CmdOrCtrl+K");
  // Must be set before the view submenu is built, since the submenu takes a copy of the item.
  palette.accelerator_to_page = true;
  platform::Submenu view{"View", {palette, separator, standard(K::fullscreen, "Enter Full Screen")}};
  platform::Submenu help{
      "Help",
      {own("help.documentation", "Documentation"), own("help.report_issue", "Report an issue…"), separator,
       own("help.check_for_updates", "Check for Updates…"),
       own("help.about", "About " + std::string(product_name))}};
  return {product, file, edit, view, help};
}

// The empty id of standard items and separators gives nullopt. Every dot after the accepted prefix
// is replaced too, so "file.a.b" would become "menu:file/a/b".
std::optional<std::string> menu_event_name(std::string_view id) {
  if (id.size() < 5) return std::nullopt;
  if (!id.starts_with("file.") && !id.starts_with("view.") && !id.starts_with("help.")) return std::nullopt;
  std::string name = "menu:" + std::string(id);
  std::ranges::replace(name, '.', '/');
  return name;
}

}  // namespace tessaray::lib
