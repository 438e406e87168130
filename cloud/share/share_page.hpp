// The public page of a finished run (the share link, "/r/" and the run id): the plan view, the
// plant's figures, the downloads and the energy loss chain, for anyone who has the link, without signing in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cloud/exports/summary.hpp"

namespace tessaray::cloud::share {

struct SharedDownload {
  std::string label;  // "KMZ"
  std::string description;
  std::string url;  // signed address
  std::int64_t size_bytes = 0;
};

struct SharedRunPage {
  std::string project_name;
  std::string run_name;
  std::int64_t number = 0;
  std::string completed_at;
  std::optional<std::string> plan_url;  // signed address of the plan picture
  std::optional<exports::PlantSummary> summary;
  std::vector<SharedDownload> downloads;
  std::vector<exports::LossStep> loss_chain;  // from the run's energy result, when it has one
};

std::string size_text(std::int64_t bytes);  // "512 B", "1.5 kB", "2.3 MB"
std::string share_page_html(const SharedRunPage& page);
std::string share_not_found_html();

}  // namespace tessaray::cloud::share
