// For tests: small stand-ins of the PVGIS and NASA POWER services on loopback ports, answering
// requests with answers of the services' documented JSON forms (a clear-sky-like year made up
// here), or with whatever a test sets; each counts the requests it got.
#pragma once

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace tessaray::cloud::weather::online::testing {

// A PVGIS TMY answer (`inputs.location`, `outputs.months_selected`, `outputs.tmy_hourly` of 8760
// hours) for a place.
std::string pvgis_tmy_answer(double latitude_deg, double longitude_deg);
// A NASA POWER hourly point answer for the given year (all its hours, UTC).
std::string nasa_power_answer(double latitude_deg, double longitude_deg, int year);

class CannedService {
 public:
  // `path`: the route it answers ("/api/v5_3/tmy" or "/api/temporal/hourly/point"); `answer`: the
  // body of its 200 answers.
  CannedService(std::string path, std::string answer);
  ~CannedService();

  // Answers with this status and body from now on.
  void answer_with(int status, std::string body);
  // The base address to configure ("http://127.0.0.1:PORT" plus `prefix`).
  std::string base_url(const std::string& prefix = "") const;
  int requests() const { return requests_; }
  std::string last_query() const;

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  int status_ = 200;
  std::string body_;
  std::string last_query_;
  std::atomic<int> requests_{0};
};

// An address where nothing listens (a port that was just freed).
std::string closed_address();

}  // namespace tessaray::cloud::weather::online::testing
