// The typical year of a run without a weather file: PVGIS first, NASA POWER when PVGIS cannot
// answer, the disk cache, and the reasons given when neither service answers. The services are
// loopback stand-ins answering in their documented forms.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "cloud/weather/online/canned_services.hpp"
#include "cloud/weather/online/nasa_power.hpp"
#include "cloud/weather/online/typical_year_fetcher.hpp"

using namespace tessaray::cloud::weather::online;
using namespace tessaray::cloud::weather::online::testing;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr const char* pvgis_path = "/api/v5_3/tmy";
constexpr const char* nasa_path = "/api/temporal/hourly/point";

class TypicalYear : public ::testing::Test {
 protected:
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  TypicalYearFetcher fetcher(const std::string& pvgis_url, const std::string& nasa_url) {
    return TypicalYearFetcher(
        {pvgis_url, nasa_url, dir, {std::chrono::seconds(5), std::chrono::seconds(20)}});
  }
  std::string pvgis_url() const { return pvgis.base_url("/api/v5_3/"); }
  std::string nasa_url() const { return nasa.base_url(); }

  fs::path dir = fs::temp_directory_path() / ("tx-weather-test-" + std::to_string(std::random_device{}()));
  CannedService pvgis{pvgis_path, pvgis_tmy_answer(26.2, 73.1)};
  CannedService nasa{nasa_path, nasa_power_answer(26.2, 73.1, 2023)};
};

TEST_F(TypicalYear, PvgisAnswersAndTheYearIsKeptForTheNextRunsAtThatPlace) {
  const auto year = fetcher(pvgis_url(), nasa_url()).typical_year(26.20312, 73.09876);
  ASSERT_TRUE(year) << year.error();
  EXPECT_EQ(year->source, "pvgis");
  EXPECT_EQ(year->series.file_type, "pvgis_tmy");
  ASSERT_EQ(year->series.hours.size(), 8760u);
  EXPECT_TRUE(year->series.has_temp);
  EXPECT_EQ(year->series.elevation_m, 250.0);
  // 2008-01-01 07:00 UTC (this answer's January is from 2008): values stand at their stamp.
  const auto& h = year->series.hours[7];
  EXPECT_EQ(h.stamp, 1199170800);
  EXPECT_EQ(h.sun_time, 1199170800.0);
  EXPECT_GT(h.ghi, 0);
  EXPECT_DOUBLE_EQ(h.dni, h.ghi * 0.9);
  // The place is asked for rounded as the cache keeps it.
  EXPECT_EQ(pvgis.last_query(), "lat=26.2000&lon=73.1000&outputformat=json&");
  EXPECT_EQ(nasa.requests(), 0);

  // Later runs nearby (another process on the same data folder) read the kept answer.
  const auto again = fetcher(pvgis_url(), nasa_url()).typical_year(26.198, 73.104);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->source, "pvgis");
  EXPECT_EQ(again->series.hours.size(), 8760u);
  EXPECT_EQ(pvgis.requests(), 1);
  // Another place is fetched.
  ASSERT_TRUE(fetcher(pvgis_url(), nasa_url()).typical_year(26.25, 73.1));
  EXPECT_EQ(pvgis.requests(), 2);

  // A kept answer that cannot be read any more is dropped and fetched again.
  std::ofstream(YearCache(dir).file({26.2, 73.1}, "pvgis"), std::ios::trunc) << "{\"outputs\":";
  const auto refetched = fetcher(pvgis_url(), nasa_url()).typical_year(26.2, 73.1);
  ASSERT_TRUE(refetched) << refetched.error();
  EXPECT_EQ(refetched->source, "pvgis");
  EXPECT_EQ(pvgis.requests(), 3);
}

TEST_F(TypicalYear, AServiceHoldingItsAnswerForOnePlaceDoesNotHoldAFetchElsewhere) {
  // A PVGIS stand-in that holds its answer for the place 10, 20 until the test releases it.
  httplib::Server service;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> holding{false};
  service.Get(pvgis_path, [&](const httplib::Request& req, httplib::Response& res) {
    const double lat = std::stod(req.get_param_value("lat"));
    const double lon = std::stod(req.get_param_value("lon"));
    if (lat == 10.0) {
      holding = true;
      released.wait_for(std::chrono::seconds(30));
      res.status = 503;
      return;
    }
    res.set_content(pvgis_tmy_answer(lat, lon), "application/json");
  });
  const int port = service.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { service.listen_after_bind(); });
  auto f = fetcher("http://127.0.0.1:" + std::to_string(port) + "/api/v5_3/", "");

  auto held = std::async(std::launch::async, [&] { return f.typical_year(10.0, 20.0); });
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !holding && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool was_holding = holding;
  auto elsewhere = std::async(std::launch::async, [&] { return f.typical_year(26.2, 73.1); });
  const bool answered =
      was_holding && elsewhere.wait_for(std::chrono::seconds(15)) == std::future_status::ready;
  release.set_value();
  const auto year = elsewhere.get();
  const auto held_year = held.get();
  service.stop();
  serving.join();

  ASSERT_TRUE(was_holding) << "the stand-in never got the first place's request";
  EXPECT_TRUE(answered) << "the fetch at another place waited for the held one";
  ASSERT_TRUE(year) << year.error();
  EXPECT_EQ(year->source, "pvgis");
  EXPECT_FALSE(held_year);
}

TEST_F(TypicalYear, NasaPowerStandsInWhenPvgisGivesNoYear) {
  auto short_year = json::parse(pvgis_tmy_answer(26.2, 73.1));
  auto& rows = short_year["outputs"]["tmy_hourly"];
  rows.erase(rows.begin() + 24, rows.end());
  auto missing_value = json::parse(pvgis_tmy_answer(26.2, 73.1));
  missing_value["outputs"]["tmy_hourly"][4000]["G(h)"] = nullptr;
  struct Case {
    const char* what;
    int status;  // 0: nothing listens
    std::string body;
  };
  const std::vector<Case> cases{
      {"down", 0, ""},
      {"busy", 529, R"({"message": "Server overloaded", "status": 529})"},
      {"not JSON", 200, "<html>maintenance</html>"},
      {"no hours", 200, R"({"inputs": {}, "outputs": {"months_selected": []}})"},
      {"short year", 200, short_year.dump()},
      {"a value missing", 200, missing_value.dump()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    pvgis.answer_with(c.status, c.body);
    const int before = nasa.requests();
    const auto year =
        fetcher(c.status == 0 ? closed_address() : pvgis_url(), nasa_url()).typical_year(26.2, 73.1);
    ASSERT_TRUE(year) << year.error();
    EXPECT_EQ(year->source, "nasa_power");
    EXPECT_EQ(year->series.file_type, "nasa_power");
    ASSERT_EQ(year->series.hours.size(), 8760u);
    EXPECT_EQ(nasa.requests(), before + 1);
    // Hour means in UTC: the sun of each hour at half past.
    const auto& h = year->series.hours[0];
    EXPECT_EQ(h.stamp, 1672531200);  // 2023-01-01 00:00 UTC
    EXPECT_EQ(h.sun_time, 1672531200.0 + 1800);
    EXPECT_TRUE(year->series.has_temp);
    EXPECT_EQ(year->series.latitude_deg, 26.2);
    EXPECT_EQ(year->series.elevation_m, 240.0);
    // Nothing of PVGIS is kept; the NASA POWER year is.
    EXPECT_FALSE(fs::exists(YearCache(dir).file({26.2, 73.1}, "pvgis")));
    EXPECT_TRUE(fs::exists(YearCache(dir).file({26.2, 73.1}, "nasa_power")));
  }
  const auto q = nasa.last_query();
  for (const char* part :
       {"community=RE&", "time-standard=UTC&", "format=JSON&", "latitude=26.2000&", "longitude=73.1000&",
        "parameters=ALLSKY_SFC_SW_DWN,ALLSKY_SFC_SW_DNI,ALLSKY_SFC_SW_DIFF,T2M,WS10M&"})
    EXPECT_NE(q.find(part), std::string::npos) << part << " in " << q;
}

TEST_F(TypicalYear, AKeptFallbackYearExpiresSoThatPvgisIsAskedAgain) {
  // PVGIS is down: NASA POWER's year is fetched and kept.
  pvgis.answer_with(503, "down for maintenance");
  ASSERT_EQ(fetcher(pvgis_url(), nasa_url()).typical_year(26.2, 73.1)->source, "nasa_power");
  EXPECT_EQ(pvgis.requests(), 1);
  // While it is fresh, the kept year serves without asking anyone.
  ASSERT_EQ(fetcher(pvgis_url(), nasa_url()).typical_year(26.2, 73.1)->source, "nasa_power");
  EXPECT_EQ(pvgis.requests(), 1);
  EXPECT_EQ(nasa.requests(), 1);

  // A day later it has expired; PVGIS still down, the kept year is still better than nothing.
  const auto kept = YearCache(dir).file({26.2, 73.1}, "nasa_power");
  fs::last_write_time(kept, fs::file_time_type::clock::now() - std::chrono::hours(25));
  const auto during = fetcher(pvgis_url(), closed_address()).typical_year(26.2, 73.1);
  ASSERT_TRUE(during) << during.error();
  EXPECT_EQ(during->source, "nasa_power");
  EXPECT_EQ(pvgis.requests(), 2);

  // PVGIS is back: its year is used and kept from now on.
  pvgis.answer_with(200, pvgis_tmy_answer(26.2, 73.1));
  ASSERT_EQ(fetcher(pvgis_url(), nasa_url()).typical_year(26.2, 73.1)->source, "pvgis");
  ASSERT_EQ(fetcher(pvgis_url(), nasa_url()).typical_year(26.2, 73.1)->source, "pvgis");
  EXPECT_EQ(pvgis.requests(), 3);

  // Without PVGIS configured, NASA POWER is the main service and its year does not expire.
  fs::remove(YearCache(dir).file({26.2, 73.1}, "pvgis"));
  fs::last_write_time(kept, fs::file_time_type::clock::now() - std::chrono::hours(25));
  ASSERT_EQ(fetcher("", nasa_url()).typical_year(26.2, 73.1)->source, "nasa_power");
  EXPECT_EQ(nasa.requests(), 1);
}

TEST_F(TypicalYear, WithoutAYearTheReasonsOfBothServicesAreGiven) {
  const auto down = fetcher(closed_address(), closed_address()).typical_year(26.2, 73.1);
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error(), "PVGIS: could not connect; NASA POWER: could not connect");

  // PVGIS refuses the place; NASA POWER answers, but mostly with its fill value.
  pvgis.answer_with(
      400, R"({"message": "Location over the sea. Please, select another location", "status": 400})");
  auto gaps = json::parse(nasa_power_answer(26.2, 73.1, 2023));
  for (auto& [k, v] : gaps["properties"]["parameter"]["ALLSKY_SFC_SW_DWN"].items())
    if (k < "2023020100") v = -999.0;
  nasa.answer_with(200, gaps.dump());
  const auto refused = fetcher(pvgis_url(), nasa_url()).typical_year(26.2, 73.1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "PVGIS: HTTP 400: {\"message\": \"Location over the sea. Please, select another location\", "
            "\"status\": 400}; "
            "NASA POWER: the NASA POWER answer lacks GHI for 744 hours");
  EXPECT_TRUE(!fs::exists(dir) || fs::is_empty(dir));

  EXPECT_EQ(fetcher("", "").typical_year(26.2, 73.1).error(),
            "PVGIS: not configured; NASA POWER: not configured");
}

TEST(NasaPowerAnswer, FewMissingHoursAreDarkAndGapsAreRefused) {
  auto doc = json::parse(nasa_power_answer(26.2, 73.1, 2024));
  auto& ghi = doc["properties"]["parameter"]["ALLSKY_SFC_SW_DWN"];
  ghi["2024061506"] = -999.0;
  doc["properties"]["parameter"]["T2M"]["2024061506"] = -999.0;
  const auto leap = read_nasa_power_json(doc.dump());
  ASSERT_TRUE(leap) << leap.error();
  EXPECT_EQ(leap->hours.size(), 8784u);
  const auto& h = leap->hours[(31 + 29 + 31 + 30 + 31 + 14) * 24 + 6];
  EXPECT_EQ(h.ghi, 0);
  EXPECT_TRUE(std::isnan(h.temp_c));

  ghi.erase("2024061507");
  const auto gap = read_nasa_power_json(doc.dump());
  ASSERT_FALSE(gap);
  EXPECT_EQ(gap.error(), "the NASA POWER answer skips from hour \"2024061506\" to \"2024061508\"");

  EXPECT_EQ(read_nasa_power_json(R"({"type": "Feature", "properties": {}})").error(),
            "the NASA POWER answer has no properties.parameter.ALLSKY_SFC_SW_DWN");
}

TEST(NasaPowerAnswer, TheYearAskedForIsSurelyInTheArchive) {
  using namespace std::chrono;
  EXPECT_EQ(nasa_power_year(sys_days{2026y / March / 31} + hours(23)), 2024);
  EXPECT_EQ(nasa_power_year(sys_days{2026y / April / 1}), 2025);
}

}  // namespace
