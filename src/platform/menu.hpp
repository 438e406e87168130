// The application menu as plain data; the window host turns it into native menus.
#pragma once

#include <string>
#include <vector>

namespace tessaray::platform {

struct MenuItem {
  enum class Kind {
    own,  // the program's item: reported to the menu-event handler by its id
    separator,
    // standard items, handled by the platform
    about,
    services,
    hide,
    hide_others,
    show_all,
    quit,
    close_window,
    undo,
    redo,
    cut,
    copy,
    paste,
    select_all,
    fullscreen,
  };
  Kind kind = Kind::own;
  std::string id;           // own items only
  std::string label;        // "&" marks the mnemonic letter
  std::string accelerator;  // "CmdOrCtrl+O", "Ctrl+Alt+H", "Alt+F4" or empty
  // The accelerator is shown beside the item but not taken by the menu: the key goes on to the
  // page, which handles it itself (so a key can do more than the item, e.g. open and close).
  bool accelerator_to_page = false;
};

struct Submenu {
  std::string label;
  std::vector<MenuItem> items;
};

using MenuBar = std::vector<Submenu>;

}  // namespace tessaray::platform
