/*
 * Makes the texts that a run's results are stored and explained with: the key prefix, plot names,
 * the failure reason and the joined document. Plot results are handled as JSON text, and only
 * renumbering two or more plots parses them. The other functions splice strings without checking,
 * so what they are given must already be valid JSON.
 */
#include "cloud/runs/join.hpp"

#include "cloud/layout/plant_numbering.hpp"

namespace tessaray::cloud::runs {

std::string run_prefix(const std::string& user_id, const std::string& run_id) {
  return "runs/" + user_id + "/" + run_id + "/";
}

std::string plot_label(int plot_index, const nlohmann::json& boundary) {
  std::string label = "Plot " + std::to_string(plot_index + 1);
  // A missing, null or unnamed boundary leaves the plain label, and a boundary named "Plot 2" at
  // index 1 is not repeated.
  if (boundary.is_object() && boundary.contains("name") && boundary["name"].is_string()) {
    const auto& name = boundary["name"].get_ref<const std::string&>();
    if (!name.empty() && name != label) label += " \"" + name + "\"";
  }
  return label;
}

std::string all_failed_reason(const std::vector<SliceRow>& slices, const nlohmann::json& boundaries) {
  constexpr std::size_t spelled_out = 3;
  std::vector<std::string> parts;
  std::size_t failed = 0;
  for (std::size_t i = 0; i < slices.size(); ++i) {
    const auto& s = slices[i];
    if (s.status != state::failed) continue;
    // Counting goes on after the third failure: five failures give three reasons and "; and 2 more
    // plots failed".
    if (++failed > spelled_out) continue;
    const auto& boundary = i < boundaries.size() ? boundaries[i] : nlohmann::json(nullptr);
    parts.push_back(plot_label(s.plot_index, boundary) + ": " +
                    s.failure_reason.value_or("the plot could not be laid out"));
  }
  if (failed == 0) return "The site has no plots to lay out";
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "; ") + p;
  if (failed > spelled_out) out += "; and " + std::to_string(failed - spelled_out) + " more plots failed";
  return out;
}

void number_across_plant(std::vector<std::string>& plot_results) {
  if (plot_results.size() < 2) return;
  std::vector<nlohmann::json> plots;
  plots.reserve(plot_results.size());
  for (const auto& text : plot_results) plots.push_back(nlohmann::json::parse(text));
  layout::number_across_plant(plots);
  for (std::size_t i = 0; i < plots.size(); ++i) {
    // Invalid UTF-8 is replaced, where the default handler would throw.
    plot_results[i] = plots[i].dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Frees each parsed tree as soon as its text exists, which limits peak memory.
    plots[i] = nullptr;
  }
}

void add_member(std::string& text, std::string_view name, const std::string& value_text) {
  const auto close = text.find_last_of('}');
  if (close == std::string::npos || close == 0) return;
  // Decides on the comma: "{}" takes the member without one, {"a":1} with one. The name is not
  // escaped.
  const auto last = text.find_last_not_of(" \t\r\n", close - 1);
  const bool empty = last == std::string::npos || text[last] == '{';
  std::string member = (empty ? "\"" : ",\"") + std::string(name) + "\":" + value_text;
  text.insert(close, member);
}

std::string document_text(const std::vector<std::string>& plot_results) {
  std::size_t size = 2;
  for (const auto& p : plot_results) size += p.size() + 1;
  std::string out;
  out.reserve(size);
  out += '[';
  for (std::size_t i = 0; i < plot_results.size(); ++i) {
    if (i) out += ',';
    out += plot_results[i];
  }
  out += ']';
  return out;
}

}  // namespace tessaray::cloud::runs
