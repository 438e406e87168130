/*
 * Builds a year of invented hourly weather as JSON text in the shape of two public services, and
 * serves a given text over HTTP on loopback. Both builders take their irradiance from one sine
 * curve over the local solar hour; the other hourly quantities follow from it or are constant. The
 * server runs on its own thread, and a mutex guards the status, body and last query that this
 * thread shares with the caller. The port is bound before that thread starts, so the address is
 * known once construction ends.
 */
#include "cloud/weather/online/canned_services.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

namespace tessaray::cloud::weather::online::testing {
namespace {

using nlohmann::json;

// A made-up sunny day: irradiance from 06:00 to 18:00 local solar time, peaking at noon.
double ghi_at(int utc_hour, double longitude_deg, double peak) {
  // 15 degrees of longitude are one hour. Adding 24 keeps the sum from going negative in the west:
  // 02:00 UTC at -75 degrees gives 2 - 5 + 24 = 21, so 21:00 solar time.
  const double solar = std::fmod(utc_hour + longitude_deg / 15.0 + 24.0, 24.0);
  // Outside these hours the sine below would turn negative.
  if (solar <= 6 || solar >= 18) return 0;
  return peak * std::sin(std::numbers::pi * (solar - 6) / 12);
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// The month must be 1 to 12, as it indexes the table directly.
int days_in(int y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : days[m - 1];
}

}  // namespace

std::string pvgis_tmy_answer(double latitude_deg, double longitude_deg) {
  // Each month of the typical year from its own year, as PVGIS chooses them.
  auto months = json::array();
  auto hours = json::array();
  for (int m = 1; m <= 12; ++m) {
    // The years run from 2007 to 2011: January is from 2008, May from 2007, December from 2009.
    const int year = 2007 + m % 5;
    months.push_back({{"month", m}, {"year", year}});
    // Month lengths come from 2007, not a leap year, whatever year the month is labelled with, so
    // the total stays at 8760 hours.
    for (int d = 1; d <= days_in(2007, m); ++d)
      for (int h = 0; h < 24; ++h) {
        // The noon peak follows the season: 600 + 30 * 5.5 = 765 in June and July, 600 + 30 * 0.5
        // = 615 in January and December.
        const double ghi = ghi_at(h, longitude_deg, 600 + 30 * (6 - std::abs(m - 6.5)));
        hours.push_back({{"time(UTC)", fmt::format("{}{:02}{:02}:{:02}00", year, m, d, h)},
                         {"T2m", 12.0 + ghi / 100},
                         {"RH", 70.0},
                         {"G(h)", ghi},
                         {"Gb(n)", ghi * 0.9},
                         {"Gd(h)", ghi * 0.3},
                         {"IR(h)", 300.0},
                         {"WS10m", 2.5},
                         {"WD10m", 180.0},
                         {"SP", 100000.0}});
      }
  }
  const json doc = {
      {"inputs",
       {{"location", {{"latitude", latitude_deg}, {"longitude", longitude_deg}, {"elevation", 250.0}}},
        {"meteo_data",
         {{"radiation_db", "PVGIS-SARAH2"}, {"meteo_db", "ERA5"}, {"year_min", 2005}, {"year_max", 2020}}}}},
      {"outputs", {{"months_selected", months}, {"tmy_hourly", hours}}},
      {"meta", {{"inputs", json::object()}, {"outputs", json::object()}}}};
  return doc.dump();
}

std::string nasa_power_answer(double latitude_deg, double longitude_deg, int year) {
  json ghi = json::object(), dni = json::object(), dhi = json::object(), t2m = json::object(),
       ws = json::object();
  for (int m = 1; m <= 12; ++m)
    for (int d = 1; d <= days_in(year, m); ++d)
      for (int h = 0; h < 24; ++h) {
        // Zero-padded keys sort as text in the order of time, which the JSON object keeps.
        const auto key = fmt::format("{}{:02}{:02}{:02}", year, m, d, h);
        const double g = ghi_at(h, longitude_deg, 650);
        ghi[key] = g;
        dni[key] = g * 0.85;
        dhi[key] = g * 0.35;
        t2m[key] = 14.0 + g / 120;
        ws[key] = 3.0;
      }
  // GeoJSON puts longitude before latitude, the reverse of this function's parameters.
  const json doc = {{"type", "Feature"},
                    {"geometry", {{"type", "Point"}, {"coordinates", {longitude_deg, latitude_deg, 240.0}}}},
                    {"properties",
                     {{"parameter",
                       {{"ALLSKY_SFC_SW_DWN", ghi},
                        {"ALLSKY_SFC_SW_DNI", dni},
                        {"ALLSKY_SFC_SW_DIFF", dhi},
                        {"T2M", t2m},
                        {"WS10M", ws}}}}},
                    {"header",
                     {{"title", "NASA/POWER Source Native Resolution Hourly Data"},
                      {"api", {{"version", "v2"}, {"name", "POWER Hourly API"}}},
                      {"sources", {"SYN1DEG", "MERRA2"}},
                      {"fill_value", -999.0},
                      {"time_standard", "UTC"},
                      {"start", fmt::format("{}0101", year)},
                      {"end", fmt::format("{}1231", year)}}},
                    {"messages", json::array()},
                    {"parameters",
                     {{"ALLSKY_SFC_SW_DWN",
                       {{"units", "W/m^2"}, {"longname", "All Sky Surface Shortwave Downward Irradiance"}}}}},
                    {"times", {{"data", 1.2}, {"process", 0.1}}}};
  return doc.dump();
}

CannedService::CannedService(std::string path, std::string answer) : body_(std::move(answer)) {
  // The handler runs on a server thread and captures this object, which must therefore outlive the
  // listening.
  server_.Get(path, [this](const httplib::Request& req, httplib::Response& res) {
    ++requests_;
    std::lock_guard lock(mutex_);
    last_query_.clear();
    // Every parameter ends with "&", the last one too: "?lat=1&lon=2" is kept as "lat=1&lon=2&".
    for (const auto& [k, v] : req.params) last_query_ += k + "=" + v + "&";
    res.status = status_;
    res.set_content(body_, "application/json");
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // Waits, for some 2000 pauses of 1 ms at most, until the server runs, so that a destructor
  // called soon afterwards has a running server to stop.
  for (int i = 0; i < 2000 && !server_.is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

CannedService::~CannedService() {
  // Stopping makes the listening call return; only then can the join end, and it must end before
  // the members the handler uses are destroyed.
  server_.stop();
  thread_.join();
}

void CannedService::answer_with(int status, std::string body) {
  // Status and body change under one lock, so a request never gets the new status with the old
  // body.
  std::lock_guard lock(mutex_);
  status_ = status;
  body_ = std::move(body);
}

std::string CannedService::base_url(const std::string& prefix) const {
  return "http://127.0.0.1:" + std::to_string(port_) + prefix;
}

std::string CannedService::last_query() const {
  std::lock_guard lock(mutex_);
  return last_query_;
}

std::string closed_address() {
  // Bound to a free port and closed at once, without listening: connections are refused.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed port lets the system choose a free one; getsockname then reads back which it was.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

}  // namespace tessaray::cloud::weather::online::testing
