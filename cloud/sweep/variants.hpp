// The variants of a sweep: the product of the varied parameters' values applied to a base
// parameter set, each checked as a run's parameters are before anything is computed.
#pragma once

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "cloud/sweep/vary.hpp"

namespace tessaray::cloud::sweep {

struct Variant {
  std::size_t index = 0;
  std::vector<std::pair<std::string, nlohmann::json>> values;  // the varied parameters, in the order varied
  nlohmann::json params;                                       // checked, with the defaults filled in
};

// Sets the member `name` (dotted for nested ones) of a parameter object, making the objects on
// the way when they are missing; false when a level on the way is not an object.
bool set_member(nlohmann::json& params, const std::string& name, const nlohmann::json& value);

// "row_spacing=5.5 design_type=fixed_tilt".
std::string values_text(const Variant& variant);
// {"row_spacing": 5.5, "design_type": "fixed_tilt"}.
nlohmann::json values_json(const Variant& variant);

// The product of the lists in order, the last varying fastest. Refused, before anything runs:
// a name varied twice, more than `max_variants` variants, a name that is not a layout parameter,
// and a value outside the parameter's limits (the message is the parameter check's, with the
// limits: "row_spacing=0.5: row_spacing must be a number from 1 to 50, or null").
std::expected<std::vector<Variant>, std::string> make_variants(const nlohmann::json& base,
                                                               const std::vector<Vary>& varies);

// The varied values of the variant `index` of the product (the last list turning fastest).
std::vector<std::pair<std::string, nlohmann::json>> values_at(const std::vector<Vary>& varies,
                                                              std::size_t index);
std::size_t variant_count(const std::vector<Vary>& varies);

// One variant of the product, checked (for a worker that computes one variant of many).
std::expected<Variant, std::string> variant_at(const nlohmann::json& base, const std::vector<Vary>& varies,
                                               std::size_t index);

// The lists of a sweep as a request carries them: [{"name": "row_spacing", "values": [5, 6]}, ...].
// The values are numbers, texts or booleans.
std::expected<std::vector<Vary>, std::string> varies_from_json(const nlohmann::json& vary);
nlohmann::json varies_to_json(const std::vector<Vary>& varies);

}  // namespace tessaray::cloud::sweep
