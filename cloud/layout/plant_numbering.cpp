/*
 * Walks the plots in order with running totals of the numbers used so far, and adds those totals
 * to each plot's own numbers and to the references between its lists. A plot's counts are taken
 * first, its records are shifted next, and the totals grow last. The shift happens in place and is
 * not repeatable: a second call on the same results would move the later plots again.
 */
#include "cloud/layout/plant_numbering.hpp"

#include <algorithm>

namespace tessaray::cloud::layout {
namespace {

using nlohmann::json;

// Serves both as the running totals over earlier plots and as the counts of a single plot.
struct Offsets {
  long long icr = 0, inverter = 0, central = 0, arrester = 0;
};

// Adds `by` to a record's number member; 0 (no such thing, e.g. a table no inverter collects)
// stays 0.
void shift(json& record, const char* member, long long by) {
  if (by == 0 || !record.is_object()) return;
  const auto it = record.find(member);
  if (it == record.end() || !it->is_number_integer()) return;
  const long long n = it->get<long long>();
  if (n > 0) *it = n + by;
}

// A list that is absent or not an array is skipped, so plots without cable runs need no special
// case.
template <class F>
void each(json& plot, const char* list, F&& f) {
  const auto it = plot.find(list);
  if (it == plot.end() || !it->is_array()) return;
  for (json& record : *it) f(record);
}

// The highest number a list's records carry under `member`.
long long highest(const json& plot, const char* list, const char* member) {
  long long n = 0;
  const auto it = plot.find(list);
  if (it == plot.end() || !it->is_array()) return 0;
  for (const json& record : *it)
    if (record.is_object())
      if (const auto m = record.find(member); m != record.end() && m->is_number_integer())
        n = std::max(n, m->get<long long>());
  return n;
}

}  // namespace

void number_across_plant(std::span<json> plots) {
  Offsets at;
  for (json& plot : plots) {
    // The totals stay as they are, so the next plot continues from the last one that had a result.
    if (!plot.is_object()) continue;
    // What this plot holds, counted before its numbers move.
    const Offsets count{highest(plot, "placed_icrs", "index"),
                        highest(plot, "placed_string_inverters", "index"),
                        std::max(plot.value("num_central_inverters", 0LL),
                                 highest(plot, "placed_string_inverters", "central_inverter_index")),
                        highest(plot, "placed_las", "index")};
    // After a plot with 3 ICRs, a plot numbered 1 and 2 becomes 4 and 5.
    each(plot, "placed_icrs", [&](json& r) { shift(r, "index", at.icr); });
    each(plot, "placed_string_inverters", [&](json& r) {
      shift(r, "index", at.inverter);
      shift(r, "icr_index", at.icr);
      shift(r, "central_inverter_index", at.central);
    });
    each(plot, "placed_tables", [&](json& r) {
      shift(r, "icr_index", at.icr);
      shift(r, "inverter_index", at.inverter);
    });
    each(plot, "dc_cable_runs", [&](json& r) { shift(r, "inverter_index", at.inverter); });
    each(plot, "ac_cable_runs", [&](json& r) {
      shift(r, "inverter_index", at.inverter);
      shift(r, "icr_index", at.icr);
    });
    each(plot, "placed_las", [&](json& r) { shift(r, "index", at.arrester); });
    // Uses the counts from before the shift: 3 + 2 gives 5, where the shifted maximum would give 3
    // + 5.
    at.icr += count.icr;
    at.inverter += count.inverter;
    at.central += count.central;
    at.arrester += count.arrester;
  }
}

}  // namespace tessaray::cloud::layout
