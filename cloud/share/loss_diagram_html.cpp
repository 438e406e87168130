/*
 * Turns the loss chain into one table row per step. Widths are percentages of the largest energy
 * in the chain, and each row compares its step with the one before, so the order of the steps
 * matters.
 */
#include "cloud/share/loss_diagram_html.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "cloud/common/text.hpp"

namespace tessaray::cloud::share {

std::string loss_diagram_html(const std::vector<exports::LossStep>& steps) {
  if (steps.empty()) return "";
  double top = 0;
  for (const auto& s : steps) top = std::max(top, s.energy_kwh);
  // Keeps the divisions below defined when no step has a positive energy.
  if (!(top > 0)) top = 1;
  std::string rows;
  double previous = steps.front().energy_kwh;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& s = steps[i];
    const bool last = i + 1 == steps.size();
    const double now = s.energy_kwh / top * 100, before = previous / top * 100;
    const std::string colour = i < 2 ? "#F5BF40" : "#4073B3";
    std::string bar = fmt::format("<span style=\"width:{:.2f}%;background:{}\"></span>", now, colour);
    // For 1000 kWh followed by 800, the second row gets a bar of 80% and a red one of 20%; a gain
    // is drawn in green. Differences up to 0.01 points are not drawn.
    if (i > 0 && std::abs(before - now) > 0.01)
      bar += fmt::format("<span style=\"width:{:.2f}%;background:{}\"></span>", std::abs(before - now),
                         now < before ? "#DB594D" : "#59B366");
    const std::string value =
        i == 0 || !s.change_pct ? exports::energy_text(s.energy_kwh) : exports::change_text(*s.change_pct);
    rows +=
        fmt::format("<tr{}><th scope=\"row\">{}</th><td class=\"bar\">{}</td><td>{}</td></tr>",
                    last ? " class=\"total\"" : "", common::html_escape(s.label), bar,
                    common::html_escape(last ? value + " · " + exports::energy_text(s.energy_kwh) : value));
    previous = s.energy_kwh;
  }
  return "<section class=\"losses\"><h2>Energy losses</h2>"
         "<p class=\"sub\">Annual energy after each step of the model, from the sunlight on the horizontal "
         "to the year-1 energy.</p><table>" +
         rows + "</table></section>";
}

}  // namespace tessaray::cloud::share
