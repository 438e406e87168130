// String sizing against a hand-worked example.
//
// Module: Voc 50 V, Vmp 42 V, β(Voc) −0.30 %/°C, β(Vmp) −0.35 %/°C, 1,500 V system. Design points
// −10 °C (coldest sunny hour) and 70 °C (hottest cell):
//   Voc(−10) = 50 · (1 + 0.0030 · 35) = 55.25 V;  Vmp(−10) = 42 · (1 + 0.0035 · 35) = 47.145 V;
//   Vmp(70)  = 42 · (1 − 0.0035 · 45) = 35.385 V.
// Most modules under 1,500 V: ⌊1500 / 55.25⌋ = 27 (27 · 55.25 = 1,491.75 V; 28 give 1,547 V).
// Inverter A (MPP 500–1,300 V, 1,500 V DC): least ⌈500 / 35.385⌉ = 15, most
// min(27, ⌊1500 / 55.25⌋ = 27, ⌊1300 / 47.145⌋ = 27) = 27.
// Inverter B (MPP 500–1,500 V, 1,650 V DC): most min(27, 29, 31) = 27.
// Inverter C (MPP 500–1,000 V, 1,100 V DC): most min(27, ⌊1100 / 55.25⌋ = 19, ⌊1000 / 47.145⌋ = 21) = 19.
#include "cloud/layout/string_sizing.hpp"

#include <gtest/gtest.h>

namespace tessaray::cloud::layout {
namespace {

using nlohmann::json;

// The values follow the struct's member order: Voc, Vmp, their two coefficients, then the system
// voltage.
const ModuleVolts module_50{"Test 50 V", 50, 42, -0.30, -0.35, 1500};
// The numbers are the lowest MPP voltage, the highest MPP voltage and the maximum DC input. At 28
// modules this one breaks both upper limits, with 1,320 V against 1,300 V and 1,547 V against
// 1,500 V.
const InverterVolts inverter_a{"Inverter A", 500, 1300, 1500};
// Wide enough that 28 modules break the module's limit alone: 1,547 V is below 1,650 V and 1,320 V
// below 1,500 V.
const InverterVolts inverter_b{"Inverter B", 500, 1500, 1650};
// Its DC input gives way before its MPP range: 20 modules reach 1,105 V open-circuit against 1,100
// V, but work at 942.9 V against 1,000 V.
const InverterVolts inverter_c{"Inverter C", 500, 1000, 1100};
const DesignTemperatures design{-10, 70, true};

// Runs a table of cases, each with its own string length and expected figures. The allowed range
// does not depend on the length, so the rows for inverter A all expect 15 to 27, whether their
// strings fit or not.
TEST(StringSizing, AgainstTheHandWorkedExample) {
  const struct {
    const char* name;
    std::optional<ModuleVolts> module;
    std::optional<InverterVolts> inverter;
    int length;
    const char* status;
    json least, most;
    double voc_max, vmp_min, vmp_max;
    std::vector<std::string> broken;
  } cases[] = {
      {"within limits", module_50, inverter_a, 26, "ok", 15, 27, 1436.5, 920.0, 1225.8, {}},
      {"too long for the module",
       module_50,
       inverter_b,
       28,
       "limits_broken",
       15,
       27,
       1547.0,
       990.8,
       1320.1,
       {"Strings of 28 modules reach 1,547 V at \u221210 \u00b0C, above the module's 1,500 V"}},
      {"too long for the inverter",
       module_50,
       inverter_c,
       20,
       "limits_broken",
       15,
       19,
       1105.0,
       707.7,
       942.9,
       {"Strings of 20 modules reach 1,105 V at \u221210 \u00b0C, above the inverter's 1,100 V"}},
      {"too short for the MPP range",
       module_50,
       inverter_a,
       14,
       "limits_broken",
       15,
       27,
       773.5,
       495.4,
       660.0,
       {"Strings of 14 modules fall to 495 V at 70 \u00b0C, below the inverter's MPP range from 500 V"}},
      {"too long for the module, the inverter and the MPP range",
       module_50,
       inverter_a,
       28,
       "limits_broken",
       15,
       27,
       1547.0,
       990.8,
       1320.1,
       {"Strings of 28 modules reach 1,547 V at \u221210 \u00b0C, above the module's 1,500 V",
        "Strings of 28 modules reach 1,547 V at \u221210 \u00b0C, above the inverter's 1,500 V",
        "Strings of 28 modules work at 1,320 V at \u221210 \u00b0C, above the inverter's MPP range up to "
        "1,300 V"}},
      {"module only: the module's limit alone",
       module_50,
       std::nullopt,
       27,
       "ok",
       1,
       27,
       1491.8,
       955.4,
       1272.9,
       {}},
  };
  // The trace names the row in a failure, which the shared assertions could not do.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json r = size_strings({c.module, c.inverter, c.length, false, design});
    EXPECT_EQ(r["status"], c.status) << r.dump(1);
    EXPECT_EQ(r["min_modules_per_string"], c.least);
    EXPECT_EQ(r["max_modules_per_string"], c.most);
    // The results are multiples of 0.1, so this tolerance absorbs floating-point noise but still
    // rejects a neighbouring step.
    EXPECT_NEAR(r["string_voc_max_v"].get<double>(), c.voc_max, 0.051);
    EXPECT_NEAR(r["string_vmp_min_v"].get<double>(), c.vmp_min, 0.051);
    EXPECT_NEAR(r["string_vmp_max_v"].get<double>(), c.vmp_max, 0.051);
    // Compares the whole list, so a missing, extra or reordered message fails as well as a wrong
    // text.
    EXPECT_EQ(broken_limit_messages(r), c.broken);
    EXPECT_EQ(r["temperature_source"], "weather_year");
  }
}

// An inverter alone is not enough for a check. The empty braces leave the temperatures at their
// defaults, which the last three assertions read back from the early result.
TEST(StringSizing, WithoutAModuleFileSaysItNeedsOne) {
  const json r = size_strings({std::nullopt, inverter_a, 28, false, {}});
  EXPECT_EQ(r["status"], "no_module_file");
  EXPECT_EQ(r["message"], "String sizing needs a module file (.PAN)");
  EXPECT_TRUE(broken_limit_messages(r).empty());
  EXPECT_EQ(r["temperature_source"], "default");
  EXPECT_EQ(r["design_min_temp_c"], -10.0);
  EXPECT_EQ(r["design_max_cell_temp_c"], 70.0);
}

TEST(StringSizing, NoLengthFitsWhenTheMppRangeIsNarrowerThanAModulesSwing) {
  // 15 modules are needed for 500 V when hot, but the inverter takes at most 600 V.
  const json r = size_strings({module_50, InverterVolts{"Narrow", 500, 600, 1500}, 14, false, design});
  // When cold, 600 V over 47.145 V allows 12 modules, fewer than the 15 needed when hot, so the
  // range is empty and both ends are null.
  EXPECT_TRUE(r["min_modules_per_string"].is_null());
  EXPECT_TRUE(r["max_modules_per_string"].is_null());
}

// Follows JSON parameters through string_sizing_input into size_strings. At 28 modules only the
// module's limit breaks: the inverter takes 1,650 V, and the working voltages of about 1,064 V hot
// and 1,348 V cold lie within 500 to 1,500 V.
TEST(StringSizing, ReadsTheRunsParametersAndThePlotsStringLength) {
  const json params = json::parse(R"({"electrical": {
      "module": {"name": "Generic 580", "voc_v": 52.1, "vmp_v": 43.71, "beta_voc_pct_per_c": -0.288,
                 "beta_vmp_pct_per_c": -0.29, "v_max_system_v": 1500},
      "inverter": {"name": "String 320", "vmpp_min_v": 500, "vmpp_max_v": 1500, "vdc_max_v": 1650}}})");
  const json plot = {{"design_type", "single_axis_tracker"}, {"string_length_modules", 28}};
  const auto in = string_sizing_input(params, plot, {});
  // Stops the test here if either is empty, because the lines below dereference both.
  ASSERT_TRUE(in.module && in.inverter);
  EXPECT_EQ(in.module->name, "Generic 580");
  EXPECT_EQ(in.inverter->vdc_max_v, 1650);
  EXPECT_EQ(in.string_length, 28);
  EXPECT_TRUE(in.tracker);
  // 28 · 52.1 · (1 + 0.00288 · 35) = 1,606 V at the default −10 °C: above the module's 1,500 V.
  EXPECT_EQ(broken_limit_messages(size_strings(in)),
            std::vector<std::string>{
                "Strings of 28 modules reach 1,606 V at \u221210 \u00b0C, above the module's 1,500 V"});
  // Assumed values are named.
  const json partial = json::parse(R"({"electrical": {"module": {"voc_v": 50, "vmp_v": 42}}})");
  // The module has just its two voltages, so all three other values are assumed and named in the
  // order the code checks them.
  const json r = size_strings(string_sizing_input(partial, plot, {}));
  EXPECT_EQ(r["assumed"], json::array({"beta_voc_pct_per_c", "beta_vmp_pct_per_c", "v_max_system_v"}));
  // Parameters without an `electrical` member must give the ordinary status, not an error.
  EXPECT_EQ(size_strings(string_sizing_input(json::object(), plot, {}))["status"], "no_module_file");
}

TEST(StringSizing, TextsOfVoltsAndDegrees) {
  EXPECT_EQ(volts_text(1562.4), "1,562");
  // Rounding comes before grouping, so the extra digit gained here still gets its comma.
  EXPECT_EQ(volts_text(999.6), "1,000");
  EXPECT_EQ(volts_text(12), "12");
  EXPECT_EQ(celsius_text(-4.4), "\u22124");
  EXPECT_EQ(celsius_text(0.2), "0");
  // A half rounds away from zero.
  EXPECT_EQ(celsius_text(68.5), "69");
}

}  // namespace
}  // namespace tessaray::cloud::layout
