#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tessaray::cloud::hardware {

// How completely a file was read: "OK" when every value the parameter pickers copy was found,
// "PARTIAL" with `error` naming the missing keys, "FAILED" with the reason when the bytes are not
// a file of that kind. Every status comes with the full set of record members in `values`
// (camelCase, null where unknown), so a file of any status can be stored and listed.
struct FileReading {
  std::string status;
  std::optional<std::string> error;
  nlohmann::json values;
};

// A module file (.PAN): manufacturer, model, pnomWp, widthM, heightM, weightKg, cellCount,
// technology, muPmppPctPerC, iscA, vocV, muVocMvPerC (the Voc's
// temperature coefficient in mV/°C, as the file gives it), impA, vmpV, isBifacial, bifacialityFactor,
// vMaxIecV, yearBegin.
FileReading read_module_file(std::string_view bytes);

// An inverter file (.OND): manufacturer, model, pnomConvKw, pmaxOutKw, efficiencyEuroPct,
// efficiencyMaxPct, vNomAcV, vmppMinV, vmppMaxV, vAbsMaxV (the highest DC input voltage), inomAcA, imaxAcA,
// phases, hasIsolationTransformer, topology, yearBegin.
FileReading read_inverter_file(std::string_view bytes);

// The topology of an inverter from its converter's nominal AC power: up to `micro_max_kw` a
// module-level micro-inverter, from `central_min_kw` a central inverter, a string inverter between.
inline constexpr double micro_max_kw = 1.5;
inline constexpr double central_min_kw = 500.0;
std::string topology_for(std::optional<double> pnom_conv_kw);

}  // namespace tessaray::cloud::hardware
