/*
 * Checks normalize_params by taking the default params fixture, changing a few members and looking
 * at what comes back. Three tests expect a normalized object, with values filled in, unknown
 * members dropped and range ends accepted. The other expects refusals and reads the start of the
 * error, which has to name the member at fault.
 */
#include "cloud/layout/params.hpp"

#include <gtest/gtest.h>

#include "cloud/layout/test_fixtures.hpp"

namespace tessaray::cloud::layout {
namespace {

using nlohmann::json;
using testing::default_params;

// The expected numbers equal the initialisers of Params, so the two have to change together.
TEST(NormalizeParams, FillsTheValuesForAbsentMembersAndDropsUnknownOnes) {
  json in = default_params();
  in["something_else"] = 1;
  in["module"]["voc_v"] = 49.5;  // carried through inside module
  const auto out = normalize_params(in);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ((*out)["optimize_placement"], false);
  EXPECT_EQ((*out)["la_radius"], 100);
  EXPECT_EQ((*out)["icr_block_mwp"], 18);
  EXPECT_EQ((*out)["tracker_modules_per_string"], 28);
  EXPECT_EQ((*out)["tracker_orientation"], "portrait");
  EXPECT_EQ((*out)["tracker_pitch_ew_m"], 5.5);
  // Reading through a const json needs the key to exist, so this expects a member that is present
  // and null, not a missing one.
  EXPECT_TRUE((*out)["module_file_id"].is_null());
  EXPECT_FALSE(out->contains("something_else"));
  EXPECT_FALSE(out->contains("energy"));
  EXPECT_EQ((*out)["module"]["voc_v"], 49.5);
}

TEST(NormalizeParams, NamesTheMemberThatFails) {
  // pointer is where value is written into the fixture; member is the dotted path the error has to
  // begin with.
  struct Case {
    const char* pointer;
    json value;
    const char* member;
  };
  // Each row breaks one rule: 0.49 and 3.01 lie just outside 0.5 to 3, 2.5 is not whole, and a
  // voc_v without vmp_v is reported under the missing member.
  const Case cases[] = {
      {"/module/length", 0.49, "module.length"},
      {"/module/length", 3.01, "module.length"},
      {"/table/rows_per_table", 2.5, "table.rows_per_table"},
      {"/design_type", "tracker", "design_type"},
      {"/tilt_angle", 91, "tilt_angle"},
      {"/max_strings_per_inverter", 0, "max_strings_per_inverter"},
      {"/enable_cable_calc", "yes", "enable_cable_calc"},
      {"/la_radius", 9, "la_radius"},
      {"/energy", json{{"availability_pct", 40}}, "energy.availability_pct"},
      {"/energy", json{{"weather_source", "file"}}, "energy.weather_source"},
      {"/perimeter_road_width", nullptr, "perimeter_road_width"},
      {"/electrical", json{{"module", {{"voc_v", 50}}}}, "electrical.module.vmp_v"},
      {"/electrical", json{{"module", {{"voc_v", 50}, {"vmp_v", 42}, {"beta_voc_pct_per_c", 0.3}}}},
       "electrical.module.beta_voc_pct_per_c"},
      {"/electrical", json{{"inverter", {{"vdc_max_v", "1500"}}}}, "electrical.inverter.vdc_max_v"},
      {"/electrical", json::array(), "electrical"},
  };
  for (const Case& c : cases) {
    json in = default_params();
    // Writing through a pointer creates members that are absent, so a row can add a whole section.
    in[json::json_pointer(c.pointer)] = c.value;
    const auto out = normalize_params(in);
    ASSERT_FALSE(out) << c.pointer;
    // rfind from position 0 can match only at the start, which leaves the rest of the message
    // free.
    EXPECT_EQ(out.error().rfind(c.member, 0), 0u) << out.error();
  }
  // Params initialises this member to 6, yet leaving it out is an error and not a filled default.
  json missing = default_params();
  missing.erase("perimeter_road_width");
  ASSERT_FALSE(normalize_params(missing));
  EXPECT_EQ(normalize_params(missing).error(), "perimeter_road_width is required");
  EXPECT_FALSE(normalize_params(json::array()));
}

TEST(NormalizeParams, KeepsTheVoltagesOfTheChosenFiles) {
  json in = default_params();
  in["electrical"] = json::parse(R"({
      "module": {"name": "Generic 580", "voc_v": 52.1, "vmp_v": 43.71, "beta_voc_pct_per_c": -0.288,
                 "v_max_system_v": 1500, "colour": "blue"},
      "inverter": {"vmpp_min_v": 500, "vmpp_max_v": 1500, "vdc_max_v": 1650}, "other": 1})");
  const auto out = normalize_params(in);
  ASSERT_TRUE(out) << out.error();
  // Equality of the whole object also shows that "colour" and "other" are gone and that the absent
  // beta_vmp_pct_per_c comes back as null.
  EXPECT_EQ((*out)["electrical"], json::parse(R"({
      "module": {"name": "Generic 580", "voc_v": 52.1, "vmp_v": 43.71, "beta_voc_pct_per_c": -0.288,
                 "beta_vmp_pct_per_c": null, "v_max_system_v": 1500},
      "inverter": {"vmpp_min_v": 500, "vmpp_max_v": 1500, "vdc_max_v": 1650}})"));
  EXPECT_FALSE(normalize_params(default_params())->contains("electrical"));
}

TEST(NormalizeParams, AcceptsTheEndsOfEachRangeAndKeepsNullables) {
  for (double len : {0.5, 3.0}) {
    json in = default_params();
    in["module"]["length"] = len;
    in["tilt_angle"] = 90;
    // A whole number stored as a double passes as an integer, unlike the 2.5 refused above.
    in["table"]["rows_per_table"] = 2.0;
    in["energy"] = {{"inverter_pnom_kw", 0}, {"plant_lifetime_years", 50}};
    const auto out = normalize_params(in);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ((*out)["module"]["length"], len);
    EXPECT_TRUE((*out)["row_spacing"].is_null());
    EXPECT_EQ((*out)["energy"].size(), 2u);  // absent energy members stay absent
  }
}

}  // namespace
}  // namespace tessaray::cloud::layout
