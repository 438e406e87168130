// Plant-wide numbers on a site of three plots laid out by the engine: every ICR, inverter, central
// inverter and arrester has a number of its own, in plot order, and every reference follows.
#include "cloud/layout/plant_numbering.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <utility>
#include <vector>

#include "cloud/layout/engine.hpp"
#include "cloud/layout/test_fixtures.hpp"

namespace tessaray::cloud::layout {
namespace {

using nlohmann::json;

json plot(const json& site, const std::string& mode) {
  json params = testing::default_params();
  params["design_mode"] = mode;
  params["enable_cable_calc"] = true;
  params["icr_block_mwp"] = 4;
  params["la_radius"] = 60;
  const std::atomic<bool> running{false};
  auto r = compute_plot(site, params, running);
  EXPECT_TRUE(r) << r.error();
  return r ? *r : json::object();
}

// The numbers of a list, in order.
std::vector<long long> numbers(const json& plot, const char* list, const char* member = "index") {
  std::vector<long long> out;
  for (const json& r : plot[list]) out.push_back(r[member].get<long long>());
  return out;
}

TEST(PlantNumbering, NumbersEachThingOnceInPlotOrderAndReferencesFollow) {
  const json sites[] = {testing::rectangle_site({-3.0, 40.0}, 600, 450, "North"),
                        testing::l_shape_site({27.0, -30.0}, "South"),
                        testing::rectangle_site({-3.0, 40.01}, 400, 300, "Third")};
  std::vector<json> plots = {plot(sites[0], "string_inverter"), json(nullptr),  // a plot that failed
                             plot(sites[1], "central_inverter"), plot(sites[2], "central_inverter")};
  const std::vector<json> before = plots;
  number_across_plant(plots);

  struct List {
    const char* name;
    std::set<long long> seen;
    long long next = 1;
  } lists[] = {{"placed_icrs", {}}, {"placed_string_inverters", {}}, {"placed_las", {}}};
  long long central_next = 1;
  for (std::size_t p = 0; p < plots.size(); ++p) {
    SCOPED_TRACE("plot " + std::to_string(p + 1));
    if (!plots[p].is_object()) continue;
    // Contiguous numbers, following those of the plots before.
    for (List& l : lists) {
      const auto n = numbers(plots[p], l.name);
      ASSERT_FALSE(n.empty()) << l.name;
      for (long long k : n) {
        EXPECT_EQ(k, l.next++) << l.name;
        EXPECT_TRUE(l.seen.insert(k).second) << l.name << " " << k << " twice";
      }
    }
    // Every reference moved with the thing it names: the same shift as the list it points into.
    const long long icr_shift = plots[p]["placed_icrs"][0]["index"].get<long long>() - 1;
    const long long inv_shift = plots[p]["placed_string_inverters"][0]["index"].get<long long>() - 1;
    const std::pair<const char*, std::pair<const char*, long long>> refs[] = {
        {"placed_tables", {"icr_index", icr_shift}},
        {"placed_tables", {"inverter_index", inv_shift}},
        {"placed_string_inverters", {"icr_index", icr_shift}},
        {"ac_cable_runs", {"icr_index", icr_shift}},
        {"ac_cable_runs", {"inverter_index", inv_shift}},
        {"dc_cable_runs", {"inverter_index", inv_shift}},
    };
    for (const auto& [list, ref] : refs) {
      const auto now = numbers(plots[p], list, ref.first), was = numbers(before[p], list, ref.first);
      ASSERT_EQ(now.size(), was.size());
      for (std::size_t i = 0; i < now.size(); ++i)
        EXPECT_EQ(now[i], was[i] == 0 ? 0 : was[i] + ref.second) << list << "." << ref.first;
    }
    // Central inverters likewise, after those of the plots before.
    const int centrals = plots[p]["num_central_inverters"].get<int>();
    if (centrals > 0) {
      std::set<long long> fed;
      for (long long c : numbers(plots[p], "placed_string_inverters", "central_inverter_index"))
        fed.insert(c);
      EXPECT_EQ(*fed.begin(), central_next);
      EXPECT_EQ(*fed.rbegin(), central_next + centrals - 1);
      central_next += centrals;
    }
    // Nothing else moved: the tables keep their own numbers.
    EXPECT_EQ(numbers(plots[p], "placed_tables"), numbers(before[p], "placed_tables"));
  }
  EXPECT_GT(central_next, 1);
}

TEST(PlantNumbering, LeavesASinglePlotAsItIs) {
  std::vector<json> plots = {plot(testing::rectangle_site({-3.0, 40.0}, 600, 450), "central_inverter")};
  const json before = plots[0];
  number_across_plant(plots);
  EXPECT_EQ(plots[0], before);
}

}  // namespace
}  // namespace tessaray::cloud::layout
