/*
 * Builds the public page of a shared run as one string of HTML, with its style sheet inline. The
 * body is put together section by section from the run's data, and document() then wraps it in the
 * page frame. Text from the run is escaped at the point where it is inserted, so the pieces can be
 * joined without another pass. Parts without data are left out or replaced by a sentence.
 */
#include "cloud/share/share_page.hpp"

#include <fmt/format.h>

#include "cloud/common/text.hpp"
#include "cloud/share/loss_diagram_html.hpp"

namespace tessaray::cloud::share {
namespace {

using exports::figure_rows;
using exports::FigureRow;

using common::html_escape;

constexpr const char* style = R"(
body{margin:0;font-family:Geist,system-ui,-apple-system,sans-serif;background:#FAFAF9;color:#1A1A19}
main{max-width:1080px;margin:40px auto;padding:0 24px}
.eyebrow{margin:0;font-size:12px;letter-spacing:.06em;text-transform:uppercase;color:#78716C}
h1{font-size:26px;font-weight:600;margin:6px 0 4px}
h2{font-size:15px;font-weight:600;margin:0 0 12px}
.sub{margin:0 0 24px;color:#57534E;font-size:14px}
figure{margin:0 0 24px;background:#fff;border:1px solid #E7E5E4;border-radius:12px;overflow:hidden}
figure img{display:block;width:100%;height:auto}
.grid{display:grid;grid-template-columns:minmax(0,3fr) minmax(0,2fr);gap:24px}
section{background:#fff;border:1px solid #E7E5E4;border-radius:12px;padding:20px}
dl{display:grid;grid-template-columns:auto auto;gap:6px 16px;margin:0;font-size:14px}
dt{color:#57534E}dd{margin:0;text-align:right;font-weight:600;font-variant-numeric:tabular-nums}
ul{list-style:none;margin:0;padding:0}
li{padding:10px 0;border-top:1px solid #F5F5F4}li:first-child{border-top:0;padding-top:0}
li a{font-weight:600;color:#1A1A19}
li p{margin:4px 0 0;font-size:13px;color:#57534E}
.size{font-weight:400;color:#78716C;font-size:13px}
.losses{margin-top:24px}.losses table{width:100%;border-collapse:collapse;font-size:13px}
.losses th{text-align:left;font-weight:400;color:#57534E;padding:3px 12px 3px 0;white-space:nowrap}
.losses td{padding:3px 0;text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
.losses td.bar{width:55%;text-align:left;padding-right:12px}.losses td.bar span{display:inline-block;height:10px}
.losses tr.total th,.losses tr.total td{font-weight:600;color:#1A1A19}
@media (max-width:760px){.grid{grid-template-columns:1fr}}
)";

// Escapes the title but inserts the body as it is: callers pass plain text for the first and
// finished HTML, with its values already escaped, for the second.
std::string document(const std::string& title, const std::string& body) {
  return "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<meta name=\"robots\" content=\"noindex, nofollow\"><title>" +
         html_escape(title) + "</title><style>" + style + "</style></head><body><main>" + body +
         "</main></body></html>\n";
}

}  // namespace

// Units are steps of 1024: 1023 gives "1023 B", 1536 gives "1.5 kB" and 1048576 gives "1.0 MB".
// The cast keeps the fraction that an integer division would drop.
std::string size_text(std::int64_t bytes) {
  if (bytes < 1024) return fmt::format("{} B", bytes);
  if (bytes < 1048576) return fmt::format("{:.1f} kB", static_cast<double>(bytes) / 1024);
  return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1048576);
}

std::string share_page_html(const SharedRunPage& p) {
  // A number of zero or less counts as not given, and the heading then says just "Run".
  const std::string run = p.number > 0 ? fmt::format("Run #{}", p.number) : std::string("Run");
  std::string body = "<p class=\"eyebrow\">Tessaray · shared layout</p><h1>" + html_escape(p.project_name) +
                     "</h1><p class=\"sub\">" + html_escape(run) + " · " + html_escape(p.run_name) +
                     (p.completed_at.empty() ? "" : " · completed " + html_escape(p.completed_at)) + "</p>";
  // The width and height attributes give the browser the 16:10 shape before the image loads, while
  // the style sheet scales it to the column.
  if (p.plan_url)
    body += "<figure><img src=\"" + html_escape(*p.plan_url) +
            "\" width=\"1600\" height=\"1000\" alt=\"Plan view of the layout\"></figure>";
  body += "<div class=\"grid\"><section><h2>Summary</h2>";
  if (p.summary) {
    body += "<dl>";
    for (const FigureRow& r : figure_rows(*p.summary))
      body += "<dt>" + html_escape(r.label) + "</dt><dd>" + html_escape(r.value) + "</dd>";
    body += "</dl>";
  } else {
    body += "<p class=\"sub\">The figures of this run are not available.</p>";
  }
  body += "</section><section><h2>Downloads</h2>";
  if (p.downloads.empty()) {
    body += "<p class=\"sub\">This run has no downloads.</p>";
  } else {
    body += "<ul>";
    for (const SharedDownload& d : p.downloads)
      body += "<li><a href=\"" + html_escape(d.url) + "\">Download " + html_escape(d.label) +
              "</a> <span class=\"size\">" + size_text(d.size_bytes) + "</span><p>" +
              html_escape(d.description) + "</p></li>";
    body += "</ul>";
  }
  body += "</section></div>";
  // Adds nothing when the chain is empty, so a run without energy results has no empty section
  // here.
  body += loss_diagram_html(p.loss_chain);
  // The project name goes in unescaped because document() escapes the title; doing it here as well
  // would show entities such as &amp; in the browser tab.
  return document(p.project_name + " — " + run + " — Tessaray", body);
}

// Names the possible causes together and takes no arguments, so the page reads the same whichever
// of them applies.
std::string share_not_found_html() {
  return document(
      "Not found — Tessaray",
      "<p class=\"eyebrow\">Tessaray</p><h1>This run is not available</h1>"
      "<p class=\"sub\">The link may be mistyped, or the run was deleted or has not finished.</p>");
}

}  // namespace tessaray::cloud::share
