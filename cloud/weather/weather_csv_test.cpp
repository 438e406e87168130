// The weather reader over small files of each kind, and over broken ones.
#include "cloud/weather/weather_csv.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

using namespace tessaray::cloud::weather;

namespace {

// Opened in binary so that line endings reach the reader unchanged. A missing file gives an empty
// string, which the reader then refuses as an empty CSV.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(TESSARAY_TESTDATA) + "/weather/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A PVGIS TMY file: every hour of a non-leap year, GHI 100 W/m² from 08:00 to 15:00 UTC,
// temperature 10 °C in January and 20 °C otherwise.
std::string tmy_text(int rows = 8760, const std::string& bad_row = {}) {
  std::string t =
      "Latitude (decimal degrees): 45.000\r\nLongitude (decimal degrees): 8.000\r\nElevation (m): 250.0\r\n"
      "month,year\r\n";
  for (int m = 1; m <= 12; ++m) t += std::to_string(m) + ",2010\r\n";
  t += "time(UTC),T2m,RH,G(h),Gb(n),Gd(h),IR(h),WS10m,WD10m,SP\r\n";
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int n = 0;
  // Each loop tests n against rows, so a smaller count cuts the year short at exactly that many
  // rows.
  for (int m = 1; m <= 12 && n < rows; ++m)
    for (int d = 1; d <= days[m - 1] && n < rows; ++d)
      for (int h = 0; h < 24 && n < rows; ++h, ++n) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2010%02d%02d:%02d00", m, d, h);
        // Eight hours of 100 W/m² make 800 Wh/m² a day, 292 kWh/m² over the 365 days.
        const int g = h >= 8 && h < 16 ? 100 : 0;
        t += std::string(stamp) + "," + (m == 1 ? "10.0" : "20.0") + ",80," + std::to_string(g) + "," +
             std::to_string(g / 2) + "," + std::to_string(g / 2) + ",300,2.0,180,100000\r\n";
        if (n == 100 && !bad_row.empty()) t += bad_row + "\r\n";
      }
  // The blank line ends the table; the legend after it must not be taken for rows.
  return t + "\r\nT2m: 2-m air temperature (degree Celsius)\r\nPVGIS (c) European Union, 2001-2023\r\n";
}

}  // namespace

TEST(WeatherReader, ReadsEachKindAndSumsTheYear) {
  struct Case {
    std::string name, text, type;
    std::int64_t hours;
    bool gti, temp;
    double annual_ghi;  // kWh/m² per year of data
  };
  // The fixtures' GHI sums (Wh/m²), scaled from one day to a year.
  const double day = 24.0 / 8760.0;
  // An annual_ghi of 0 means that no fixed figure is given, and only the sum recomputed from the
  // hours is compared. The semicolon case also covers mixed-case names, "POA" as GTI, and scaling
  // from two hours to a year.
  const std::vector<Case> cases = {
      {"PVGIS TMY (CRLF, months table, legend)", tmy_text(), "pvgis_tmy", 8760, false, true,
       365 * 8 * 100 / 1000.0},
      {"PVGIS series on the horizontal", fixture("seriescalc_horizontal.csv"), "pvgis_seriescalc", 24, false,
       true, 0},
      {"PVGIS series on a tilted plane", fixture("seriescalc_tilted.csv"), "pvgis_seriescalc", 24, true, true,
       0},
      {"generic with units in the header", fixture("generic_day.csv"), "generic", 24, false, true, 0},
      {"generic, semicolons, GTI, no temperature",
       "Date_Time;ghi;POA\n2023-01-01T10:00Z;500;600\n2023-01-01T11:00Z;700;800\n", "generic", 2, true, false,
       1.2 / (2.0 / 8760.0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = read_weather_csv(c.text);
    // Stops here on failure, because the lines below dereference s.
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_EQ(s->file_type, c.type);
    const auto sum = summarize(*s);
    EXPECT_EQ(sum.n_hours, c.hours);
    EXPECT_EQ(sum.has_gti, c.gti);
    EXPECT_EQ(sum.has_temp, c.temp);
    EXPECT_EQ(sum.annual_gti_kwh_m2.has_value(), c.gti);
    EXPECT_EQ(sum.annual_avg_temp_c.has_value(), c.temp);
    double ghi = 0;
    for (const auto& h : s->hours) ghi += std::max(0.0, h.ghi);
    // Recomputes the yearly figure from the hours, with the same clamp at zero as summarize.
    EXPECT_NEAR(sum.annual_ghi_kwh_m2, ghi / 1000.0 / (static_cast<double>(c.hours) / 8760.0), 1e-6);
    if (c.annual_ghi > 0) {
      EXPECT_NEAR(sum.annual_ghi_kwh_m2, c.annual_ghi, 1e-6);
    }
    if (c.type == "generic" && c.hours == 24) {
      EXPECT_NEAR(ghi / 1000.0 / day, sum.annual_ghi_kwh_m2, 1e-6);
    }
  }
}

TEST(WeatherReader, PlacesEachHourAtTheInstantItsSourceMeans) {
  // PVGIS samples stand at their stamp; a generic row is the mean of the hour it begins.
  const auto tmy = read_weather_csv(tmy_text());
  ASSERT_TRUE(tmy);
  EXPECT_EQ(tmy->hours[0].stamp, 1262304000);  // 2010-01-01T00:00Z
  EXPECT_EQ(tmy->hours[0].sun_time, 1262304000.0);
  EXPECT_EQ(tmy->latitude_deg, 45.0);
  EXPECT_EQ(tmy->longitude_deg, 8.0);
  const auto series = read_weather_csv(fixture("seriescalc_horizontal.csv"));
  ASSERT_TRUE(series);
  EXPECT_EQ(series->hours[1].sun_time - series->hours[0].sun_time, 3600.0);
  // The fixture is stamped ten minutes past the hour, 600 seconds. The half-hour shift of generic
  // rows would give 2400 if it were applied here.
  EXPECT_EQ(static_cast<std::int64_t>(series->hours[0].sun_time) % 3600, 600);  // HH:10
  // The offset has to be subtracted: 12:00+02:00 is 10:00 UTC, and the sun is then placed at
  // 10:30.
  const auto generic = read_weather_csv("time,GHI\n2023-06-21T12:00+02:00,800\n2023-06-21T13:00+02:00,700\n");
  ASSERT_TRUE(generic);
  EXPECT_EQ(generic->hours[0].stamp, 1687341600);  // 10:00Z
  EXPECT_EQ(generic->hours[0].sun_time, 1687341600.0 + 1800.0);
}

TEST(WeatherReader, RecoversTheHorizontalFromATiltedSeries) {
  const auto s = read_weather_csv(fixture("seriescalc_tilted.csv"));
  ASSERT_TRUE(s);
  const auto& noon = s->hours[11];  // 11:10 UTC, sun near its highest at 8° E
  // The expected value follows a curve peaking at 11.5 h; at 11.17 h it comes to about 947 W/m².
  EXPECT_NEAR(noon.gti, 950 * std::pow(std::cos((11.17 - 11.5) / 4.0 * M_PI / 2), 1.5) * 1.01, 1.0);
  // At midsummer noon at 45° N the sun is 68° high: a 30° plane sees the beam at about 8°, so the
  // horizontal beam is smaller than the plane's, and the sky diffuse a little larger.
  EXPECT_LT(noon.ghi, noon.gti);
  // Bounds the result from below too, so losing the beam, which would leave only the diffuse part,
  // fails the test.
  EXPECT_GT(noon.ghi, 0.8 * noon.gti);
  // Takes 0.2 of every 1.01 parts of the plane's total as sky diffuse, about 188 W/m², and
  // multiplies by 2 / (1 + cos 30°) ≈ 1.072, giving about 201.
  EXPECT_NEAR(noon.dhi, noon.gti * 0.2 / 1.01 * 2 / (1 + std::cos(30 * M_PI / 180)), 1.0);
}

TEST(WeatherReader, RefusesWhatItCannotReadAndNamesTheLines) {
  struct Case {
    std::string name, text, message;
    std::vector<int> lines;
  };
  const std::vector<Case> cases = {
      {"empty", "", "The weather CSV is empty", {}},
      {"unknown header", "station,value\nA,1\n", "Expected a PVGIS TMY CSV", {}},
      {"generic: not a number",
       "time,ghi\n2023-01-01 00:00,0\n2023-01-01 01:00,abc\n",
       "line 3: ghi is not a number",
       {3}},
      {"generic: bad time and short row",
       "time,ghi,temp\n20230101,0,1\n2023-01-01 01:00,5\n",
       "line 2: time",
       {2, 3}},
      {"generic: not hourly",
       "time,ghi\n2023-01-01 00:00,0\n2023-01-01 00:15,0\n",
       "not one hour after",
       {3}},
      {"generic: header only", "time,ghi\n", "no rows", {}},
      {"TMY: too few rows", tmy_text(100), "8760 hourly rows; this file has 100", {}},
      {"TMY: malformed row",
       tmy_text(8760, "20100105:0500,x,80,0,0,0,300,2.0,180,100000"),
       "T2m is not a number",
       {119}},
      {"series: minutes other than 00, 10, 11",
       "time,G(i),H_sun,T2m,WS10m,Int\n20230621:0030,1,2,3,4,0\n",
       "minutes 00, 10 or 11",
       {2}},
      {"series: tilted plane without components",
       "Latitude (decimal degrees): 45\nLongitude (decimal degrees): 8\nSlope: 30 deg.\n"
       "time,G(i),H_sun,T2m,WS10m,Int\n20230621:0010,1,2,3,4,0\n",
       "needs its radiation components",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = read_weather_csv(c.text);
    ASSERT_FALSE(s);
    // Looks for a fragment only, so the rest of the wording may change.
    EXPECT_NE(s.error().message.find(c.message), std::string::npos) << s.error().message;
    std::vector<int> lines;
    for (const auto& r : s.error().rows) lines.push_back(r.line);
    // Compares the whole list, so a good line reported by mistake fails as well as a bad one left
    // out.
    EXPECT_EQ(lines, c.lines);
  }
}
