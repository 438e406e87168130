#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/runs/run_store.hpp"

namespace tessaray::cloud::runs {

// Where a run's objects are kept in the projects location: "runs/{user}/{run}/".
std::string run_prefix(const std::string& user_id, const std::string& run_id);

// How a plot is named to the user: "Plot 2", with the boundary's own name when it says more
// ("Plot 2 \"North field\"").
std::string plot_label(int plot_index, const nlohmann::json& boundary);

// The reason of a run whose every slice failed, made of the plots' own reasons:
// "Plot 1: no table fits inside the boundary after a 6 m perimeter road". At most three plots
// are spelled out; the rest are counted.
std::string all_failed_reason(const std::vector<SliceRow>& slices, const nlohmann::json& boundaries);

// Renumbers the plots' results (each a JSON object text) so that ICRs, inverters and arresters
// are numbered across the plant in plot order. A single plot's result is left as it is.
void number_across_plant(std::vector<std::string>& plot_results);

// Adds a member to a JSON object's text (compact, as the plots' results are stored), without
// parsing it: `"name":value` goes in before its closing brace.
void add_member(std::string& object_text, std::string_view name, const std::string& value_text);

// The layout result document: the plots' results (each a JSON object text) as one JSON array,
// in the order given.
std::string document_text(const std::vector<std::string>& plot_results);

}  // namespace tessaray::cloud::runs
