// What a sweep varies: a member of the layout parameters (dotted for nested ones, such as
// `module.wattage`) and the values it takes, from the command line's `NAME=A:B:STEP` (an
// inclusive range) or `NAME=V1,V2,...` (a list).
#pragma once

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace tessaray::cloud::sweep {

// One parameter's values are at most this many, and a sweep's variants too: more is a mistake in
// the range (a step of 0.001 for 0.01), not a study anyone reads.
inline constexpr std::size_t max_values = 1000;
inline constexpr std::size_t max_variants = 10000;

struct Vary {
  std::string name;                    // "row_spacing", "module.wattage"
  std::vector<nlohmann::json> values;  // numbers, texts or booleans, in the order given
};

// Whether `name` is written as a parameter's name can be: lower-case words joined by
// underscores, dots between the levels.
bool is_parameter_name(std::string_view name);

// Reads `NAME=A:B:STEP` or `NAME=V1,V2,...`. A range runs from A to B (downwards when B < A) by a
// positive STEP and includes B when a whole number of steps reaches it; its values are rounded
// to the decimals written, so 0.1:0.3:0.1 gives 0.1, 0.2 and 0.3 (not 0.30000000000000004, and
// not two values). A list's items are numbers, true, false or texts.
std::expected<Vary, std::string> parse_vary(std::string_view spec);

// A value as the tables and the terminal show it: 5.5, 0.3, fixed_tilt, true.
std::string value_text(const nlohmann::json& value);

}  // namespace tessaray::cloud::sweep
