// The application menu and the naming of its events.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/menu.hpp"

namespace tessaray::lib {

platform::MenuBar application_menu(std::string_view product_name);

// "file.open_kmz" -> "menu:file/open_kmz"; nullopt for ids that are not the program's own.
std::optional<std::string> menu_event_name(std::string_view id);

}  // namespace tessaray::lib
