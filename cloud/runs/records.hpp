#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/runs/run_store.hpp"

namespace tessaray::cloud::runs {

// Run-scoped copies of weather files live under this prefix of the projects location.
inline constexpr std::string_view weather_snapshot_prefix = "weather-snapshots/";

// The key of the run's weather copy, from its `params.energy.weather_csv_blob_url`.
std::optional<std::string> weather_snapshot_key(const nlohmann::json& params);

// Turns a stored object key into a signed download address (nothing when there is no key).
using SignKey = std::function<std::optional<std::string>(const std::optional<std::string>& key)>;

// The wire records of a run (camelCase members).
nlohmann::json run_record(const RunRow& run);
nlohmann::json slice_record(const SliceRow& slice);
// `Run` plus the result addresses, the slices and the run's number.
nlohmann::json run_detail(const RunRow& run, const std::vector<SliceRow>& slices, const SignKey& sign);
// A sweep's variants: {index, values, status ("queued" ... "cancelled"), figures or null}.
nlohmann::json variant_records(const RunRow& run, const std::vector<SliceRow>& slices);
// One run inside a project's detail.
nlohmann::json run_summary(const RunRow& run, const SignKey& sign);

}  // namespace tessaray::cloud::runs
