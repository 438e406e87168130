/*
 * Checks how menu item ids turn into event names, and that the built menu agrees with that
 * mapping. The first test feeds ids straight to the mapping; the other two walk the submenus and
 * their items. Item ids, event names and accelerators are spelled out here, so changing one in the
 * menu means changing it here too.
 */
#include "lib/menu.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

using tessaray::lib::application_menu;
using tessaray::lib::menu_event_name;
using tessaray::platform::MenuItem;

TEST(MenuEvents, OwnIdsBecomeEventNamesAndOthersAreIgnored) {
  struct Case {
    const char* id;
    std::optional<std::string> event;
  };
  // An id needs the prefix "file.", "view." or "help." in lower case, and later dots become
  // slashes too: "help.a.b" gives "menu:help/a/b". A bare "file" has no dot and gives nothing,
  // while "file." gives an empty last part.
  const Case cases[] = {
      {"file.open_kmz", "menu:file/open_kmz"},
      {"view.command_palette", "menu:view/command_palette"},
      {"help.check_for_updates", "menu:help/check_for_updates"},
      {"help.a.b", "menu:help/a/b"},
      {"file.", "menu:file/"},
      {"edit.copy", std::nullopt},
      {"file", std::nullopt},
      {"help", std::nullopt},
      {"", std::nullopt},
      {"File.open_kmz", std::nullopt},
      {"xfile.open", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(menu_event_name(c.id), c.event) << c.id;
}

TEST(Menu, EveryOwnItemEmitsOneOfTheEventsThePageListensTo) {
  const std::set<std::string> expected = {"menu:file/open_kmz",          "menu:view/command_palette",
                                          "menu:help/documentation",     "menu:help/report_issue",
                                          "menu:help/check_for_updates", "menu:help/about"};
  std::set<std::string> seen;
  std::vector<std::string> titles;
  for (const auto& sub : application_menu("Tessaray")) {
    titles.push_back(sub.label);
    for (const auto& item : sub.items) {
      if (item.kind != MenuItem::Kind::own) continue;
      auto name = menu_event_name(item.id);
      // Must be an ASSERT, because the next line dereferences the name.
      ASSERT_TRUE(name) << item.id;
      // The set would silently swallow a repeated event, so the result of the insert is checked.
      EXPECT_TRUE(seen.insert(*name).second) << "duplicate " << *name;
    }
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(titles, (std::vector<std::string>{"Tessaray", "File", "Edit", "View", "Help"}));
}

TEST(Menu, OnlyThePaletteLeavesItsKeyToThePage) {
  // Ctrl+K must reach the page, whose shortcut opens and closes the palette; the other own
  // accelerators choose their items.
  std::vector<std::string> to_page, taken;
  for (const auto& sub : application_menu("Tessaray"))
    for (const auto& item : sub.items)
      if (!item.accelerator.empty()) (item.accelerator_to_page ? to_page : taken).push_back(item.accelerator);
  EXPECT_EQ(to_page, std::vector<std::string>{"CmdOrCtrl+K"});
  // Only membership is checked, so further accelerators may be added without touching this line.
  EXPECT_NE(std::ranges::find(taken, "CmdOrCtrl+O"), taken.end());
}
