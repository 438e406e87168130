#pragma once
#include "cloud/runs/run_store.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaray::cloud::runs {

// Turns a stored object key into a signed download address (nothing when there is no key).
using SignKey = std::function<std::optional<std::string>(const std::optional<std::string>& key)>;

// The wire records of a run (camelCase members).
nlohmann::json run_record(const RunRow& run);
nlohmann::json slice_record(const SliceRow& slice);
// `Run` plus the result addresses, the slices and the run's number.
nlohmann::json run_detail(const RunRow& run, const std::vector<SliceRow>& slices, const SignKey& sign);
// One run inside a project's detail.
nlohmann::json run_summary(const RunRow& run, const SignKey& sign);

}  // namespace tessaray::cloud::runs
