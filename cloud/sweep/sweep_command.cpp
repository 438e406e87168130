/*
 * Turns the command's arguments into a sweep, and its outcomes into files and an exit status.
 * read_flags settles the form of the command line; run_sweep_command then checks parameters, site
 * and weather, makes the output folder and calls run_sweep with a callback that reports progress
 * and, with --keep, writes each variant's documents. The callback runs on the worker threads, so
 * the terminal and the shared counts sit behind one mutex. The tables are written from the
 * outcomes once the threads have joined.
 */
#include "cloud/sweep/sweep_command.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>

#include "cloud/batch/inputs.hpp"
#include "cloud/sweep/sweep.hpp"
#include "cloud/sweep/table_files.hpp"

namespace tessaray::cloud::sweep {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The command line after read_flags. An empty weather path means a sweep without energy, and
// threads 0 leaves the number to sweep_threads.
struct Input {
  fs::path kmz, params, weather, out;
  std::vector<std::string> vary;
  int threads = 0;
  bool keep = false;
};

// Accepts both "--name value" and "--name=value". In the first form the next argument is taken as
// the value whatever it looks like. Answers the first error it meets.
std::expected<Input, std::string> read_flags(const std::vector<std::string>& args) {
  Input in;
  std::map<std::string, std::string> flags;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!a.starts_with("--")) return std::unexpected("unexpected argument \"" + a + "\"");
    if (a == "--keep") {
      in.keep = true;
      continue;
    }
    std::string name, value;
    // Split at the first "=" alone, so "--vary=gcr=0.1,0.2" gives the name "vary" and the value
    // "gcr=0.1,0.2".
    if (const auto eq = a.find('='); eq != std::string::npos) {
      name = a.substr(2, eq - 2);
      value = a.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      name = a.substr(2);
      value = args[++i];
    } else {
      return std::unexpected(a + " needs a value");
    }
    // Repeats are collected in order, and that order reaches make_variants; the other options may
    // be given once.
    if (name == "vary") {
      in.vary.push_back(value);
      continue;
    }
    if (name != "kmz" && name != "params" && name != "weather" && name != "out" && name != "threads")
      return std::unexpected("unknown option --" + name);
    if (flags.contains(name)) return std::unexpected("--" + name + " is given twice");
    flags[name] = value;
  }
  for (const char* required : {"kmz", "params", "out"})
    if (!flags.contains(required)) return std::unexpected(std::string("--") + required + " is required");
  if (in.vary.empty()) return std::unexpected("--vary is required (at least one parameter to vary)");
  if (flags.contains("threads")) {
    const std::string& t = flags["threads"];
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), in.threads);
    // from_chars stops at the first character that is no digit: "4x" reads as 4 but leaves end
    // short of the text's end, and is refused. 0 is refused too; leaving the option out asks for
    // one thread per core.
    if (ec != std::errc{} || end != t.data() + t.size() || in.threads < 1 || in.threads > 256)
      return std::unexpected("--threads must be a whole number from 1 to 256");
  }
  in.kmz = flags["kmz"];
  in.params = flags["params"];
  in.out = flags["out"];
  if (flags.contains("weather")) in.weather = flags["weather"];
  return in;
}

// "variant-007": numbered from 1, as wide as the largest number.
std::string variant_folder(std::size_t index, std::size_t count) {
  // The count's digits set the width: with 12 variants, index 6 becomes "variant-07", and the
  // folders sort in the variants' order.
  return fmt::format("variant-{:0{}}", index + 1, std::to_string(count).size());
}

// Rounds to a whole number and puts a comma before each group of three digits counted from the
// right: 1234567.8 gives "1,234,568". `first` skips a minus sign, so -123456 gives "-123,456" and
// not "-,123,456".
std::string grouped(double v) {
  std::string digits = fmt::format("{:.0f}", v);
  std::string out;
  const std::size_t first = digits.starts_with('-') ? 1 : 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > first && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// The variant's number is its place in the product, while `finished` counts in order of
// completion: with several threads, variant 3/4 may be reported as 1 of 4 finished. An outcome
// without figures is worded as a failure.
std::string progress_line(const Variant& v, std::size_t count, const VariantOutcome& o,
                          std::size_t finished) {
  std::string head = fmt::format("variant {}/{} {}", v.index + 1, count, values_text(v));
  std::string tail = fmt::format(" ({:.1f} s; {} of {} finished)", o.seconds, finished, count);
  if (!o.figures) return head + ": failed: " + o.reason + tail;
  const auto& f = *o.figures;
  std::string line = fmt::format("{}: {:.2f} MWp DC, {:.2f} MW AC, {} tables, GCR {:.3f}", head, f.mwp_dc,
                                 f.mw_ac, grouped(static_cast<double>(f.tables)), f.gcr);
  if (f.year_1_energy_kwh)
    line += fmt::format(", {} MWh, {:.0f} kWh/kWp, PR {:.3f}", grouped(*f.year_1_energy_kwh / 1000),
                        f.specific_yield_kwh_per_kwp.value_or(0), f.performance_ratio.value_or(0));
  if (!o.reason.empty()) line += " [" + o.reason + "]";
  return line + tail;
}

}  // namespace

int run_sweep_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      const std::atomic<bool>& cancel) {
  const auto input = read_flags(args);
  if (!input) {
    err << "tessaray-cloud sweep: " << input.error() << "\nusage: " << sweep_usage << "\n";
    return 2;
  }
  auto fail = [&](const std::string& message) {
    err << "tessaray-cloud sweep: " << message << "\n";
    return 1;
  };

  // Everything is read and checked before anything is laid out: the varied values against the
  // parameters' limits, every variant, the site and the weather.
  std::vector<Vary> varies;
  for (const auto& spec : input->vary) {
    auto vary = parse_vary(spec);
    if (!vary) return fail("--vary " + vary.error());
    varies.push_back(std::move(*vary));
  }
  const auto base = batch::read_params_file(input->params);
  if (!base) return fail(base.error());
  // The base is checked alone first, so a mistake in it is reported against its file and not
  // against --vary.
  if (const auto checked = batch::check_params(*base); !checked)
    return fail(input->params.string() + ": " + checked.error());
  const auto variants = make_variants(*base, varies);
  if (!variants) return fail("--vary " + variants.error());

  // A set row spacing wins over the ground coverage ratio: such a sweep's rows would all be alike.
  const bool gcr_varied = std::ranges::any_of(varies, [](const Vary& v) { return v.name == "gcr"; });
  const bool spacing_varied =
      std::ranges::any_of(varies, [](const Vary& v) { return v.name == "row_spacing"; });
  // This only warns, and the sweep goes on. contains() has to come before [], since reading an
  // absent key of a const json is undefined.
  if (gcr_varied && !spacing_varied && base->contains("row_spacing") && !(*base)["row_spacing"].is_null())
    err << "tessaray-cloud sweep: warning: row_spacing is set in " << input->params.string()
        << ", and it wins over gcr; set it to null to vary gcr\n";

  const auto boundaries = batch::read_site(input->kmz);
  if (!boundaries) return fail(boundaries.error());
  std::optional<weather::Series> weather_year;
  if (!input->weather.empty()) {
    auto series = batch::read_weather(input->weather);
    if (!series) return fail(series.error());
    weather_year = std::move(*series);
  }

  std::error_code ec;
  fs::create_directories(input->out, ec);
  // An existing folder is no error to create_directories, so its return value is ignored and the
  // folder itself is tested.
  if (ec || !fs::is_directory(input->out)) return fail(input->out.string() + ": cannot be made a folder");

  const std::size_t count = variants->size();
  // Resolved here so that the line below can name the number; run_sweep applies sweep_threads
  // again, which leaves it unchanged.
  const int threads = sweep_threads(input->threads, count);
  err << fmt::format("sweep: {} variants of {} plot{} on {} thread{}{}\n", count, boundaries->size(),
                     boundaries->size() == 1 ? "" : "s", threads, threads == 1 ? "" : "s",
                     weather_year ? ", with energy" : ", without energy (no --weather)");

  std::mutex mutex;  // the terminal and the count
  std::size_t finished = 0;
  std::vector<std::string> kept_files;
  bool keep_failed = false;
  SweepOptions options;
  options.threads = threads;
  // A pointer into weather_year, which therefore has to outlive run_sweep.
  options.weather = weather_year ? &*weather_year : nullptr;
  options.cancel = &cancel;
  // Runs on the worker threads. The files are written before the lock is taken, as each variant
  // has its own folder; only the terminal and the shared variables need the mutex.
  options.on_variant = [&](const Variant& v, const VariantOutcome& o, const batch::SiteLayout& site) {
    std::vector<std::string> written;
    std::string problem;
    if (input->keep && o.status == "done") {
      // Each variant's own result, as `tessaray-cloud layout` writes it.
      try {
        const fs::path folder = input->out / variant_folder(v.index, count);
        fs::create_directories(folder);
        batch::write_text(folder / "params.json", v.params.dump(2));
        // The replace handler puts U+FFFD in place of invalid UTF-8, where dump would otherwise
        // throw.
        batch::write_text(folder / "layout-result.json",
                          site.document.dump(-1, ' ', false, json::error_handler_t::replace));
        written.push_back((folder / "layout-result.json").string());
        if (site.energy) {
          batch::write_text(folder / "energy-result.json",
                            site.energy->result.dump(-1, ' ', false, json::error_handler_t::replace));
          written.push_back((folder / "energy-result.json").string());
        }
      } catch (const std::exception& e) {
        // Held as text so that nothing is thrown into run_sweep's worker; it is printed and
        // counted under the lock below.
        problem = e.what();
      }
    }
    std::lock_guard lock(mutex);
    // Incremented under the lock, so the printed counts rise by one from line to line.
    err << progress_line(v, count, o, ++finished) << "\n";
    if (!problem.empty()) {
      err << "tessaray-cloud sweep: " << problem << "\n";
      keep_failed = true;
    }
    kept_files.insert(kept_files.end(), written.begin(), written.end());
  };
  const auto outcomes = run_sweep(*boundaries, *variants, options);

  // The table, also of a sweep that was stopped: the finished variants keep their rows.
  std::size_t done = 0, failed = 0;
  for (const auto& o : outcomes) {
    done += o.status == "done";
    failed += o.status == "failed";
  }
  try {
    const auto csv_path = input->out / "sweep.csv";
    batch::write_text(csv_path, sweep_csv(*variants, outcomes));
    const auto xlsx_path = input->out / "sweep.xlsx";
    write_sweep_xlsx(*variants, outcomes, xlsx_path);
    // Paths are listed once both tables are written; if either write throws, none is printed and
    // the status is 1.
    for (const auto& f : kept_files) out << f << "\n";
    out << csv_path.string() << "\n" << xlsx_path.string() << "\n";
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  // Tested ahead of the failures, so a stopped sweep answers 130 even when some variants failed:
  // 128 + 2, the shell's convention for SIGINT. Failed variants count as finished here.
  if (cancel.load()) {
    err << fmt::format("tessaray-cloud sweep: stopped; {} of {} variants finished, their rows are kept\n",
                       done + failed, count);
    return 130;
  }
  if (keep_failed) return fail("some variants' results could not be written (see above)");
  if (failed > 0)
    return fail(fmt::format("{} of {} variants could not be laid out (see the table)", failed, count));
  return 0;
}

}  // namespace tessaray::cloud::sweep
