#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "cloud/hardware/hardware_store.hpp"

namespace tessaray::cloud::hardware {

// The wire record of a stored file: `ModuleFile` or `InverterFile` (camelCase members).
nlohmann::json file_record(const HardwareRow& row, const std::optional<std::string>& download_url);

}  // namespace tessaray::cloud::hardware
