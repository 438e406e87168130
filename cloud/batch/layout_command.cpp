/*
 * Carries the layout command from its flags to the files in the output folder. The site, the
 * parameters, the hardware files and the weather are checked in that order, and the first problem
 * ends the command before the folder is made. lay_out_site then does the computing and reports
 * each plot through a callback. The result document, the energy files and the exports follow, and
 * a failure in the energy part is held back until the exports are written.
 */
#include "cloud/batch/layout_command.hpp"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>

#include "cloud/batch/inputs.hpp"
#include "cloud/batch/site_layout.hpp"
#include "cloud/common/time.hpp"
#include "cloud/exports/export_files.hpp"
#include "cloud/hardware/electrical.hpp"
#include "cloud/hardware/file_readers.hpp"
#include "cloud/layout/string_sizing.hpp"

namespace tessaray::cloud::batch {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// An optional path stays empty when its flag is not given, and run_layout tests for that.
// "--weather=" with nothing after it therefore counts as no weather.
struct Input {
  fs::path kmz, params, weather, out, module, inverter;
};

// Accepts both "--name value" and "--name=value" and stops at the first problem. Required flags
// are checked only after the whole line is read, so an unknown option is reported before a missing
// one.
std::expected<Input, std::string> read_flags(const std::vector<std::string>& args) {
  std::map<std::string, std::string> flags;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!a.starts_with("--")) return std::unexpected("unexpected argument \"" + a + "\"");
    std::string name, value;
    // The split is at the first equals sign, so "--out=a=b" gives the name "out" and the value
    // "a=b".
    if (const auto eq = a.find('='); eq != std::string::npos) {
      name = a.substr(2, eq - 2);
      value = a.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      name = a.substr(2);
      // The next argument is the value whatever it looks like, and the increment keeps the loop
      // from reading it again as an option.
      value = args[++i];
    } else {
      return std::unexpected(a + " needs a value");
    }
    if (name != "kmz" && name != "params" && name != "weather" && name != "out" && name != "module" &&
        name != "inverter")
      return std::unexpected("unknown option --" + name);
    // A repeated flag is refused, so neither value silently wins.
    if (flags.contains(name)) return std::unexpected("--" + name + " is given twice");
    flags[name] = value;
  }
  for (const char* required : {"kmz", "params", "out"})
    if (!flags.contains(required)) return std::unexpected(std::string("--") + required + " is required");
  // Presence is tested first because operator[] would add an empty entry for a flag that was not
  // given.
  auto optional = [&](const char* name) { return flags.contains(name) ? fs::path(flags[name]) : fs::path(); };
  return Input{flags["kmz"], flags["params"],    optional("weather"),
               flags["out"], optional("module"), optional("inverter")};
}

// "Plot 2 \"North field\"" when the name says more than the number.
std::string plot_label(std::size_t i, const json& boundary) {
  std::string label = "Plot " + std::to_string(i + 1);
  const std::string name = boundary.value("name", "");
  // The second plot is labelled just "Plot 2" when it has no name or is named "Plot 2", which
  // avoids showing the same words twice.
  if (!name.empty() && name != label) label += " \"" + name + "\"";
  return label;
}

// "string sizing: 28 modules per string (allowed 15 to 27), highest Voc 1,547 V at −10 °C, MPP
// 990 to 1,320 V (default temperatures)", then each broken limit on its own line.
void print_string_sizing(std::ostream& err, const json& s) {
  // Without a module file there are no voltages to print, only the message that says what is
  // needed.
  if (s.value("status", "") == "no_module_file") {
    err << "string sizing: " << s.value("message", "") << "\n";
    return;
  }
  // The limits are read as JSON because either may be null. Unless both are numbers, the line says
  // that no length fits.
  const json lo = s.value("min_modules_per_string", json(nullptr));
  const json hi = s.value("max_modules_per_string", json(nullptr));
  const std::string allowed = lo.is_number() && hi.is_number()
                                  ? fmt::format("allowed {} to {}", lo.get<int>(), hi.get<int>())
                                  : std::string("no length fits");
  err << fmt::format(
      "string sizing: {} modules per string ({}), highest Voc {} V at {} \u00b0C, MPP {} to {} V "
      "({} temperatures, hottest cell {} \u00b0C)\n",
      s.value("string_length_modules", 0), allowed, layout::volts_text(s.value("string_voc_max_v", 0.0)),
      layout::celsius_text(s.value("design_min_temp_c", 0.0)),
      layout::volts_text(s.value("string_vmp_min_v", 0.0)),
      layout::volts_text(s.value("string_vmp_max_v", 0.0)),
      s.value("temperature_source", "") == "weather_year" ? "weather year" : "default",
      layout::celsius_text(s.value("design_max_cell_temp_c", 0.0)));
  for (const auto& message : layout::broken_limit_messages(s)) err << "  limit broken: " << message << "\n";
}

}  // namespace

int run_layout(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const auto input = read_flags(args);
  if (!input) {
    err << "tessaray-cloud layout: " << input.error() << "\nusage: " << layout_usage << "\n";
    return 2;
  }
  // Prints the message and gives back 1, so every later problem can end the command with "return
  // fail(...)". Status 2 is used only for the flags above.
  auto fail = [&](const std::string& message) {
    err << "tessaray-cloud layout: " << message << "\n";
    return 1;
  };

  // The site, checked as the service checks an upload.
  const auto boundaries = read_site(input->kmz);
  if (!boundaries) return fail(boundaries.error());

  // The parameters, checked as the service checks a run's.
  const auto raw = read_params_file(input->params);
  if (!raw) return fail(raw.error());
  const auto params = check_params(*raw);
  // The message from check_params names the member but not the file, so the path is put in front
  // here.
  if (!params) return fail(input->params.string() + ": " + params.error());

  // The module and inverter files give string sizing its voltages, as a run's chosen files do.
  json checked = *params;
  if (!input->module.empty() || !input->inverter.empty()) {
    // Starts from the electrical values in the parameter file, if there are any. A given hardware
    // file replaces only its own member, so an inverter file leaves the module values as they
    // were.
    json electrical = checked.contains("electrical") ? checked["electrical"] : json::object();
    if (!input->module.empty()) {
      const auto bytes = read_file(input->module, 1 << 20);
      if (!bytes) return fail(bytes.error());
      const auto reading = hardware::read_module_file(*bytes);
      if (reading.status == "FAILED") return fail(input->module.string() + ": " + reading.error.value_or(""));
      const auto module = hardware::module_electrical(reading.values);
      // A file can be read successfully and still lack the voltages that sizing needs, which shows
      // up as a null object. The inverter below is treated the same way.
      if (module.is_null()) return fail(input->module.string() + ": the file gives no Voc or Vmp");
      electrical["module"] = module;
    }
    if (!input->inverter.empty()) {
      const auto bytes = read_file(input->inverter, 1 << 20);
      if (!bytes) return fail(bytes.error());
      const auto reading = hardware::read_inverter_file(*bytes);
      if (reading.status == "FAILED")
        return fail(input->inverter.string() + ": " + reading.error.value_or(""));
      const auto inverter = hardware::inverter_electrical(reading.values);
      if (inverter.is_null()) return fail(input->inverter.string() + ": the file gives no MPP or DC voltage");
      electrical["inverter"] = inverter;
    }
    checked["electrical"] = std::move(electrical);
    // The electrical values were added after the first check, so the whole set is checked again
    // and the layout uses the normalised result.
    auto again = check_params(checked);
    if (!again) return fail(again.error());
    checked = std::move(*again);
  }

  // The weather, read before the layout so that a bad file costs no computing.
  std::optional<weather::Series> weather_year;
  if (!input->weather.empty()) {
    auto series = read_weather(input->weather);
    if (!series) return fail(series.error());
    weather_year = std::move(*series);
  }

  std::error_code ec;
  // Made only once the inputs are accepted, so refused input leaves no new folder. An existing
  // folder is fine, and the second test catches a path that is something else.
  fs::create_directories(input->out, ec);
  if (ec || !fs::is_directory(input->out)) return fail(input->out.string() + ": cannot be made a folder");

  // One plot after the other, each reported as it ends; then string sizing and the energy step.
  const std::string created_at = common::iso_utc_now();
  const auto site = lay_out_site(
      *boundaries, checked,
      {weather_year ? &*weather_year : nullptr, {}, [&](const PlotDone& p) {
         const std::string head = fmt::format("plot {}/{} {}", p.index + 1, boundaries->size(),
                                              plot_label(p.index, (*boundaries)[p.index]));
         // A plot that fails is reported and the next one is still computed. Its number is still
         // used up: if plot 2 of 3 fails, the last line still reads "plot 3/3".
         if (!p.result) {
           err << head << ": failed: " << *p.reason << "\n";
           return;
         }
         err << fmt::format("{}: {} {}, {:.2f} MWp ({:.1f} s)\n", head, (*p.result)["placed_tables"].size(),
                            checked["design_type"] == "single_axis_tracker" ? "trackers" : "tables",
                            (*p.result)["total_capacity_mwp"].get<double>(), p.seconds);
       }});
  const json& document = site.document;
  const std::vector<std::size_t>& laid_out = site.laid_out;
  // At least one laid-out plot is needed from here on, since document[0] is read next.
  if (document.empty()) return fail("no plot could be laid out");
  // Only the first laid-out plot's sizing is printed. The other plots carry theirs in the result
  // document.
  print_string_sizing(err, document[0]["string_sizing"]);

  try {
    const auto result_path = input->out / "layout-result.json";
    // An indent of −1 writes the JSON compactly. The replace handler turns invalid UTF-8, for
    // instance in a plot name, into the replacement character, where the default would throw.
    write_text(result_path, document.dump(-1, ' ', false, json::error_handler_t::replace));
    out << result_path.string() << "\n";
  } catch (const std::exception& e) {
    return fail(e.what());
  }

  // The energy yield over the given weather, as a run computes it at its join.
  const json* energy_result = nullptr;
  bool energy_failed = false;
  if (weather_year && !site.energy) {
    err << "tessaray-cloud layout: no energy result: " << site.energy_error << "\n";
    energy_failed = true;
  } else if (site.energy) {
    try {
      const auto result_path = input->out / "energy-result.json";
      write_text(result_path, site.energy->result.dump(-1, ' ', false, json::error_handler_t::replace));
      out << result_path.string() << "\n";
      const auto csv_path = input->out / "energy-15min.csv";
      write_text(csv_path, site.energy->quarter_hour_csv);
      out << csv_path.string() << "\n";
      energy_result = &site.energy->result;
    } catch (const std::exception& e) {
      err << "tessaray-cloud layout: " << e.what() << "\n";
      energy_failed = true;
    }
  }

  std::vector<exports::PlotSource> plots;
  // Pairs each result with its own boundary. If the first plot failed, document[0] belongs to
  // boundary 1, so using k for both would mix up the plots. The pointers need both arrays to stay
  // unchanged until the exports are written.
  for (std::size_t k = 0; k < document.size(); ++k)
    plots.push_back({&(*boundaries)[laid_out[k]], &document[k]});
  // The project takes the site file's name without its extension: "north.kmz" becomes "north".
  exports::ExportRequest request{plots,
                                 {input->kmz.stem().string(), "Layout @ " + created_at, "", 0, created_at,
                                  common::iso_utc_now(), checked},
                                 energy_result};
  const auto files = exports::write_files(request, input->out);
  for (const auto& f : files) out << f.path.string() << "\n";
  // Fewer files than formats means that at least one export failed. The paths of those that were
  // written have already been printed.
  if (files.size() != exports::formats.size()) return fail("some exports could not be written (see above)");
  if (energy_failed) return fail("the energy result could not be written (see above)");
  return 0;
}

}  // namespace tessaray::cloud::batch
