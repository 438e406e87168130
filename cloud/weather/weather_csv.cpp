/*
 * Turns the text of a weather CSV into one series of hours, or into an error that lists the
 * malformed lines, and condenses a series into yearly figures. The entry point splits the text
 * into lines, looks for a PVGIS header and hands the lines with the header's index to one of three
 * readers. Each reader maps column names to field indices, then parses row by row into the same
 * hour record. Row faults are gathered rather than thrown, and a single one fails the whole file,
 * so a returned series never has holes where a row was rejected.
 */
#include "cloud/weather/weather_csv.hpp"

#include <array>
#include <cmath>
#include <map>
#include <numbers>

#include "cloud/solar/solar_position.hpp"
#include "cloud/weather/csv_text.hpp"

namespace tessaray::cloud::weather {
namespace {

using text::Line;

constexpr double deg = std::numbers::pi / 180.0;
// Caps the listed rows, not the count: add keeps counting past it.
constexpr std::size_t rows_reported = 20;

// Sent alone when the header names no time or GHI column, and appended to the message for an empty
// file.
const std::string expected_kinds =
    "Expected a PVGIS TMY CSV (header time(UTC),T2m,RH,G(h),Gb(n),Gd(h),IR(h),WS10m,WD10m,SP), a PVGIS "
    "hourly "
    "series (header time,Gb(i),Gd(i),Gr(i),H_sun,T2m,WS10m,Int or time,G(i),H_sun,T2m,WS10m,Int) or a CSV "
    "whose "
    "header names a time column and a GHI column";

// Collects malformed rows and turns them into one error.
class Problems {
 public:
  // With 25 faults the list holds 20 rows while the message names the first and says "(and 24
  // more)". Returning void lets the row lambdas leave with "return problems.add(...)".
  void add(int line, std::string problem) {
    ++count_;
    if (rows_.size() < rows_reported) rows_.push_back({line, std::move(problem)});
  }
  bool any() const { return count_ > 0; }
  // Call it only when any() is true, since it reads rows_[0] without a check.
  ReadError error() const {
    std::string message =
        "Malformed rows in the weather CSV: line " + std::to_string(rows_[0].line) + ": " + rows_[0].problem;
    if (count_ > 1) message += " (and " + std::to_string(count_ - 1) + " more)";
    return {message, rows_};
  }

 private:
  std::size_t count_ = 0;
  std::vector<ReadError::Row> rows_;
};

// For faults of the file as a whole, which have no line to point at.
ReadError plain(std::string message) { return {std::move(message), {}}; }

// "Latitude (decimal degrees):\t45.000" and the like, from the lines above the table.
std::map<std::string, double> pvgis_metadata(const std::vector<Line>& lines, std::size_t header) {
  std::map<std::string, double> out;
  for (std::size_t i = 0; i < header; ++i) {
    const auto t = lines[i].text;
    // Lines without a colon, such as the months table, carry no metadata.
    const auto colon = t.find(':');
    if (colon == std::string_view::npos) continue;
    auto value = text::trim(t.substr(colon + 1));
    std::size_t n = 0;
    // Takes only the leading run of digits, dots and signs, so "30 deg." gives 30.
    while (n < value.size() && (std::isdigit(static_cast<unsigned char>(value[n])) || value[n] == '.' ||
                                value[n] == '-' || value[n] == '+'))
      ++n;
    if (auto v = text::number(value.substr(0, n))) {
      const auto key = text::lower(text::trim(t.substr(0, colon)));
      // The first word of the lower-cased label is the key: "Latitude (decimal degrees)" is stored
      // as "latitude". A label of one word has no space, and substr then keeps it whole. A
      // repeated key keeps its last value.
      out[key.substr(0, key.find(' '))] = *v;
    }
  }
  return out;
}

// A key the file lacks leaves its optional empty, which read_seriescalc tests before it needs a
// place.
void apply_location(Series& s, const std::map<std::string, double>& meta) {
  if (auto it = meta.find("latitude"); it != meta.end()) s.latitude_deg = it->second;
  if (auto it = meta.find("longitude"); it != meta.end()) s.longitude_deg = it->second;
  if (auto it = meta.find("elevation"); it != meta.end()) s.elevation_m = it->second;
}

// Rows of a PVGIS table run from the line after the header to the first line that does not
// start with a digit (the blank line before the legend).
template <typename F>
void pvgis_rows(const std::vector<Line>& lines, std::size_t header, F&& row) {
  for (std::size_t i = header + 1; i < lines.size(); ++i) {
    const auto t = text::trim(lines[i].text);
    // Any line that does not start with a digit ends the table instead of being reported. For a
    // TMY, the row count checked afterwards catches a table cut short.
    if (t.empty() || !std::isdigit(static_cast<unsigned char>(t.front()))) break;
    row(lines[i]);
  }
}

// The match is exact, case included, which suits PVGIS's fixed headers; read_generic has its own
// lenient matching.
std::optional<std::size_t> column(const std::vector<std::string_view>& header, std::string_view name) {
  for (std::size_t i = 0; i < header.size(); ++i)
    if (header[i] == name) return i;
  return std::nullopt;
}

std::expected<Series, ReadError> read_tmy(const std::vector<Line>& lines, std::size_t header) {
  const auto names = text::fields(lines[header].text, ',');
  const auto t = column(names, "time(UTC)"), ghi = column(names, "G(h)"), dni = column(names, "Gb(n)"),
             dhi = column(names, "Gd(h)"), temp = column(names, "T2m"), wind = column(names, "WS10m");
  if (!t || !ghi || !dni || !dhi || !temp || !wind)
    return std::unexpected(
        plain("The PVGIS TMY header lacks one of time(UTC), T2m, G(h), Gb(n), Gd(h), WS10m"));

  // The fields are filled by position: type, latitude, longitude, elevation, hours, has_gti,
  // has_temp. Reordering the struct would change what these values mean.
  Series s{"pvgis_tmy", {}, {}, {}, {}, false, true};
  apply_location(s, pvgis_metadata(lines, header));
  Problems problems;
  pvgis_rows(lines, header, [&](const Line& line) {
    const auto f = text::fields(line.text, ',');
    // Must come before any indexing: the column indices are below names.size(), so a row at least
    // that long holds them all. Extra fields are accepted.
    if (f.size() < names.size())
      return problems.add(line.number, "expected " + std::to_string(names.size()) + " fields, found " +
                                           std::to_string(f.size()));
    const auto stamp = text::pvgis_time(f[*t]);
    if (!stamp) return problems.add(line.number, "time \"" + std::string(f[*t]) + "\" is not YYYYMMDD:HHMM");
    Hour h;
    h.stamp = *stamp;
    h.sun_time = static_cast<double>(*stamp);
    // Pairs each column index with the member it fills, so one loop parses all five. The pointers
    // refer to this row's h, which is pushed only after every value has parsed.
    const std::array<std::pair<std::size_t, double*>, 5> values{
        {{*ghi, &h.ghi}, {*dni, &h.dni}, {*dhi, &h.dhi}, {*temp, &h.temp_c}, {*wind, &h.wind_m_s}}};
    for (const auto& [i, out] : values) {
      const auto v = text::number(f[i]);
      if (!v)
        return problems.add(line.number,
                            std::string(names[i]) + " is not a number (\"" + std::string(f[i]) + "\")");
      *out = *v;
    }
    s.hours.push_back(h);
  });
  // Row faults are reported before the count is checked; otherwise a file with one bad row would
  // be refused for having 8759 rows, without naming the line.
  if (problems.any()) return std::unexpected(problems.error());
  // 365 × 24 hours. The spacing of the stamps is not checked, as the months of a typical year come
  // from different calendar years.
  if (s.hours.size() != 8760)
    return std::unexpected(
        plain("A PVGIS TMY has 8760 hourly rows; this file has " + std::to_string(s.hours.size())));
  return s;
}

std::expected<Series, ReadError> read_seriescalc(const std::vector<Line>& lines, std::size_t header) {
  const auto names = text::fields(lines[header].text, ',');
  const auto t = column(names, "time"), gb = column(names, "Gb(i)"), gd = column(names, "Gd(i)"),
             gr = column(names, "Gr(i)"), g = column(names, "G(i)"), h_sun = column(names, "H_sun"),
             temp = column(names, "T2m"), wind = column(names, "WS10m");
  // A header may give the three parts of the irradiance or only their total G(i); the total alone
  // suffices only on a horizontal plane.
  const bool components = gb && gd && gr;
  if (!t || (!components && !g) || !h_sun)
    return std::unexpected(
        plain("The PVGIS hourly series header lacks time, H_sun and either Gb(i), Gd(i), Gr(i) or G(i)"));

  const auto meta = pvgis_metadata(lines, header);
  // Without a Slope line the plane counts as horizontal, and without an azimuth it faces south. An
  // azimuth of 90 (west) becomes 270 clockwise from north.
  const double slope = meta.contains("slope") ? meta.at("slope") : 0.0;
  // PVGIS measures the plane's azimuth from south, west positive.
  const double plane_azimuth = 180.0 + (meta.contains("azimuth") ? meta.at("azimuth") : 0.0);
  const bool tilted = std::abs(slope) > 0.01;
  Series s{"pvgis_seriescalc", {}, {}, {}, {}, tilted, temp.has_value()};
  apply_location(s, meta);
  if (tilted && !components)
    return std::unexpected(
        plain("A PVGIS hourly series on a tilted plane needs its radiation components "
              "(Gb(i), Gd(i), Gr(i)) to recover the horizontal irradiance"));
  // The sun's azimuth depends on the place, and both optionals are dereferenced just below.
  if (tilted && (!s.latitude_deg || !s.longitude_deg))
    return std::unexpected(
        plain("A PVGIS hourly series on a tilted plane needs its Latitude and Longitude lines"));

  solar::Observer where;
  if (tilted) where = {*s.latitude_deg, *s.longitude_deg, s.elevation_m.value_or(0)};
  const double sb = std::sin(slope * deg), cb = std::cos(slope * deg);
  Problems problems;
  pvgis_rows(lines, header, [&](const Line& line) {
    const auto f = text::fields(line.text, ',');
    if (f.size() < names.size())
      return problems.add(line.number, "expected " + std::to_string(names.size()) + " fields, found " +
                                           std::to_string(f.size()));
    const auto stamp = text::pvgis_time(f[*t]);
    // Evaluated before the stamp is tested, so the field may be shorter than two characters; the
    // condition keeps the subtraction from wrapping below zero.
    const auto minutes = f[*t].substr(f[*t].size() >= 2 ? f[*t].size() - 2 : 0);
    if (!stamp || (minutes != "00" && minutes != "10" && minutes != "11"))
      return problems.add(
          line.number, "time \"" + std::string(f[*t]) + "\" is not YYYYMMDD:HHMM with minutes 00, 10 or 11");
    // Three outcomes: a column the header lacks gives NaN, a field that does not parse files a
    // problem and gives nullopt, and anything else gives the number. Only nullopt rejects the row.
    auto value = [&](std::optional<std::size_t> i) -> std::optional<double> {
      if (!i) return missing;
      const auto v = text::number(f[*i]);
      if (!v)
        problems.add(line.number,
                     std::string(names[*i]) + " is not a number (\"" + std::string(f[*i]) + "\")");
      return v;
    };
    // All seven are read before the test below, so a row with two bad fields files two problems,
    // where read_tmy stops at the first.
    const auto vb = value(gb), vd = value(gd), vr = value(gr), vg = value(g), vh = value(h_sun),
               vt = value(temp), vw = value(wind);
    if (!vb || !vd || !vr || !vg || !vh || !vt || !vw) return;
    Hour h;
    h.stamp = *stamp;
    h.sun_time = static_cast<double>(*stamp);
    h.temp_c = *vt;
    h.wind_m_s = *vw;
    const double elevation = *vh;
    const double sin_h = std::sin(elevation * deg);
    if (!tilted) {
      h.ghi = components ? *vb + *vd + *vr : *vg;
      if (components) {
        h.dhi = *vd;
        // The beam on the horizontal is the normal beam times the sine of the elevation: at 30°,
        // 200 W/m² gives 400. Near the horizon the divisor approaches zero and would inflate small
        // values, so up to 1° the beam is set to 0. Without components, dni and dhi stay NaN.
        h.dni = elevation > 1.0 ? *vb / sin_h : 0.0;
      }
    } else {
      // Back to the horizontal: the beam through the angle of incidence on the plane, the sky
      // diffuse through the isotropic view factor of the plane, (1 + cos β) / 2.
      h.gti = *vb + *vd + *vr;
      const auto sun = solar::sun_position(h.sun_time, where);
      // Cosine of the angle between sun and plane normal. With the sun 68° high, straight ahead of
      // a plane tilted 30°, it is 0.927 × 0.866 + 0.375 × 0.5 ≈ 0.990, about 8°. The elevation
      // comes from the file's H_sun, only the azimuth is computed.
      const double cos_aoi =
          sin_h * cb + std::cos(elevation * deg) * sb * std::cos((sun.azimuth_deg - plane_azimuth) * deg);
      // A cosine of 0.1 is about 84° off the normal; beyond that the division would magnify noise,
      // so the beam is dropped and ghi is left with the diffuse part alone.
      h.dni = elevation > 1.0 && cos_aoi > 0.1 ? *vb / cos_aoi : 0.0;
      // At a slope of 30° the factor is 2 / 1.866 ≈ 1.07.
      h.dhi = *vd * 2.0 / (1.0 + cb);
      // Needs dni and dhi from the lines above. The ground-reflected part counts in gti only.
      h.ghi = h.dni * std::max(0.0, sin_h) + h.dhi;
    }
    s.hours.push_back(h);
  });
  if (problems.any()) return std::unexpected(problems.error());
  if (s.hours.empty()) return std::unexpected(plain("The PVGIS hourly series has no rows"));
  return s;
}

// ---- generic ----------------------------------------------------------------------------------

enum class Quantity { time, ghi, dni, dhi, gti, temp, wind };

// Header spellings, compared in lower case once a unit in brackets after a space or underscore is
// dropped ("GHI (W/m2)" reads as "ghi").
const std::vector<std::pair<Quantity, std::vector<std::string_view>>> spellings = {
    {Quantity::time,
     {"time", "timestamp", "datetime", "date_time", "date", "time(utc)", "utc", "time_utc",
      "period_end_utc"}},
    {Quantity::ghi, {"ghi", "g(h)", "global_horizontal", "globhor", "gh", "ghi_wm2", "allsky_sfc_sw_dwn"}},
    {Quantity::dni, {"dni", "gb(n)", "beam_normal", "direct_normal", "dni_wm2", "allsky_sfc_sw_dni"}},
    {Quantity::dhi, {"dhi", "gd(h)", "diffuse_horizontal", "diffhor", "dhi_wm2", "allsky_sfc_sw_diff"}},
    {Quantity::gti, {"gti", "poa", "g(i)", "poa_global", "gpoa", "gti_wm2"}},
    {Quantity::temp,
     {"temp", "temperature", "t2m", "tamb", "t_amb", "air_temp", "temp_air", "ambient_temp", "dry_bulb",
      "temperature_c"}},
    {Quantity::wind, {"wind", "wind_speed", "windspeed", "ws", "ws10m", "ws_10m", "wind_speed_10m"}},
};

std::string normalized(std::string_view name) {
  auto n = text::lower(text::trim(name));
  for (const char open : {'(', '['}) {
    const auto at = n.find(open);
    // A bracket straight after a letter belongs to the name, so "g(h)" and "time(utc)" survive to
    // match their spellings.
    if (at != std::string::npos && at > 0 && (n[at - 1] == ' ' || n[at - 1] == '_'))
      n = std::string(text::trim(n.substr(0, at - (n[at - 1] == '_' ? 1 : 0))));
  }
  return n;
}

std::expected<Series, ReadError> read_generic(const std::vector<Line>& lines, std::size_t header) {
  const auto head = lines[header].text;
  // A comma anywhere in the header settles it; semicolon or tab is considered only without one.
  char sep = ',';
  for (const char c : {';', '\t'})
    if (head.find(c) != std::string_view::npos && head.find(',') == std::string_view::npos) sep = c;
  const auto names = text::fields(head, sep);
  std::map<Quantity, std::size_t> at;
  // The first column that matches a quantity keeps it; later matches and unknown names are
  // ignored, though their fields still count towards the expected row length.
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto n = normalized(names[i]);
    for (const auto& [q, list] : spellings)
      for (const auto s : list)
        if (n == s && !at.contains(q)) at[q] = i;
  }
  if (!at.contains(Quantity::time) || !at.contains(Quantity::ghi))
    return std::unexpected(plain(expected_kinds));

  Series s{"generic", {}, {}, {}, {}, at.contains(Quantity::gti), at.contains(Quantity::temp)};
  Problems problems;
  std::optional<std::int64_t> previous;
  // Unlike a PVGIS table, this one runs to the end of the file: blank lines are skipped and any
  // other line must be a row.
  for (std::size_t i = header + 1; i < lines.size(); ++i) {
    const auto& line = lines[i];
    if (text::trim(line.text).empty()) continue;
    const auto f = text::fields(line.text, sep);
    if (f.size() < names.size()) {
      problems.add(line.number,
                   "expected " + std::to_string(names.size()) + " fields, found " + std::to_string(f.size()));
      continue;
    }
    const auto& tf = f[at[Quantity::time]];
    const auto stamp = text::any_time(tf);
    if (!stamp) {
      problems.add(line.number, "time \"" + std::string(tf) + "\" is not a date and time (YYYY-MM-DD HH:MM)");
      continue;
    }
    if (previous && *stamp - *previous != 3600) {
      problems.add(line.number, "time \"" + std::string(tf) + "\" is not one hour after the row before");
      // Moves on to the new time, so a single gap is reported once and not again for every row
      // after it.
      previous = stamp;
      continue;
    }
    previous = stamp;
    Hour h;
    h.stamp = *stamp;
    h.sun_time = static_cast<double>(*stamp) + 1800.0;
    bool ok = true;
    // Absent columns keep the defaults of Hour. Once a value fails, ok makes the remaining calls
    // return at once, so a row files one problem.
    auto read = [&](Quantity q, double& out) {
      const auto it = at.find(q);
      if (it == at.end() || !ok) return;
      const auto v = text::number(f[it->second]);
      if (!v) {
        ok = false;
        problems.add(line.number, std::string(names[it->second]) + " is not a number (\"" +
                                      std::string(f[it->second]) + "\")");
        return;
      }
      out = *v;
    };
    read(Quantity::ghi, h.ghi);
    read(Quantity::dni, h.dni);
    read(Quantity::dhi, h.dhi);
    read(Quantity::gti, h.gti);
    read(Quantity::temp, h.temp_c);
    read(Quantity::wind, h.wind_m_s);
    if (ok) s.hours.push_back(h);
  }
  if (problems.any()) return std::unexpected(problems.error());
  if (s.hours.empty()) return std::unexpected(plain("The weather CSV has a header but no rows"));
  return s;
}

}  // namespace

std::expected<Series, ReadError> read_weather_csv(std::string_view file) {
  const auto lines = text::lines_of(file);
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto t = text::trim(lines[i].text);
    // Every line is tried as a PVGIS header, because metadata lines come before it.
    if (t.starts_with("time(UTC),")) return read_tmy(lines, i);
    // The "(i)" separates the PVGIS series from a generic header that also begins with "time,",
    // such as "time,ghi".
    if (t.starts_with("time,") && t.find("(i)") != std::string_view::npos) return read_seriescalc(lines, i);
    // Remembers the first non-blank line, which serves as the generic header only once no line has
    // proved to be a PVGIS one.
    if (!first && !t.empty()) first = i;
  }
  if (!first) return std::unexpected(plain("The weather CSV is empty. " + expected_kinds));
  return read_generic(lines, *first);
}

Summary summarize(const Series& s) {
  Summary out;
  out.n_hours = static_cast<std::int64_t>(s.hours.size());
  out.has_gti = s.has_gti;
  out.has_temp = s.has_temp;
  // Without hours the divisions below would be by zero; the sums stay 0 and the optionals empty.
  if (s.hours.empty()) return out;
  // Can be a fraction: two rows of 500 and 700 W/m² make 1.2 kWh/m² over 2/8760 of a year, so 5256
  // a year.
  const double years = static_cast<double>(s.hours.size()) / 8760.0;
  double ghi = 0, gti = 0, temp = 0;
  for (const auto& h : s.hours) {
    // Negative readings count as 0. With 0.0 as the first argument, std::max also returns 0 for a
    // NaN.
    ghi += std::max(0.0, h.ghi);
    if (s.has_gti) gti += std::max(0.0, h.gti);
    // Not clamped, since temperatures may be below zero, and averaged over hours rather than
    // years.
    if (s.has_temp) temp += h.temp_c;
  }
  out.annual_ghi_kwh_m2 = ghi / 1000.0 / years;
  if (s.has_gti) out.annual_gti_kwh_m2 = gti / 1000.0 / years;
  if (s.has_temp) out.annual_avg_temp_c = temp / static_cast<double>(s.hours.size());
  return out;
}

}  // namespace tessaray::cloud::weather
