// The bill of quantities of the three-plot layout against figures counted here from the layout
// result itself, and its files read back by readers of other projects: the workbook by openpyxl,
// the CSV by Python's csv module, the cable polylines of the DXF by ezdxf.
#include "cloud/layout/quantities.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>

#include "cloud/exports/dxf_writer.hpp"
#include "cloud/exports/export_files.hpp"
#include "cloud/exports/pdf_report.hpp"
#include "cloud/exports/quantities_files.hpp"
#include "cloud/exports/testing/peer_tools.hpp"
#include "cloud/exports/testing/three_plot_layout.hpp"
#include "cloud/geo/utm.hpp"

namespace tessaray::cloud::exports {
namespace {

using layout::quantity;
using nlohmann::json;

// Built on the first call and then shared by the tests below, so loading the layout happens once.
// The reference is const because a change made by one test would show up in the others.
const testing::ThreePlotLayout& fixture() {
  static const testing::ThreePlotLayout layout(TESSARAY_FIXTURES);
  return layout;
}

// Each plot counted with its own parameters (fixed tilt with string inverters; trackers; fixed
// tilt with central inverters).
const layout::BillOfQuantities& bill() {
  // The lambda fills the bill once, on first use, and later calls return the same object. A test
  // that wants a different bill has to copy it, as the report test does to set its string sizing.
  static const layout::BillOfQuantities b = [] {
    layout::BillOfQuantities out;
    const auto& f = fixture();
    for (std::size_t i = 0; i < 3; ++i)
      layout::add_plot(
          out, layout::plot_quantities(static_cast<int>(i), f.boundaries[i], f.document[i], f.plot_params[i]),
          f.document[i]);
    return out;
  }();
  return b;
}

// Length of WGS 84 polylines in metres of one UTM zone.
double projected_length(const json& lines, const geo::UtmProjection& utm) {
  // Sums straight segments between neighbouring points, after projecting both ends. Starting at k
  // = 1 means that a line with no points or a single one adds nothing.
  double total = 0;
  for (const json& line : lines)
    for (std::size_t k = 1; k < line.size(); ++k) {
      const auto a = utm.forward(line[k - 1][0].get<double>(), line[k - 1][1].get<double>());
      const auto b = utm.forward(line[k][0].get<double>(), line[k][1].get<double>());
      total += std::hypot(b.x - a.x, b.y - a.y);
    }
  return total;
}

TEST(Quantities, ThreePlotsAgainstTheirOwnCounts) {
  const auto& f = fixture();
  const auto& b = bill();
  // An ASSERT rather than an EXPECT, because the loop below indexes plots 0 to 2 and would read
  // past the end of a shorter list.
  ASSERT_EQ(b.plots.size(), 3u);
  const char* table_item[] = {"Tables", "Trackers", "Tables"};
  // Posts per table, worked by hand: a fixed table is 28 modules of 1.13 m with 27 gaps of 2 cm,
  // 32.18 m, on two lines of ⌈32.18 / 4⌉ + 1 = 10 posts; a tracker is 56 modules, 64.38 m, on one
  // line of ⌈64.38 / 7⌉ + 1 = 11.
  const double piles_per_table[] = {20, 11, 20};
  for (std::size_t i = 0; i < 3; ++i) {
    // Adds the plot's number, counted from 1, to each failure message in this pass of the loop.
    SCOPED_TRACE("plot " + std::to_string(i + 1));
    const json& plot = f.document[i];
    const json& p = f.plot_params[i];
    const auto& q = b.plots[i];
    const double tables = static_cast<double>(plot["placed_tables"].size());
    double modules = 0;
    // Summed table by table, so a table with fewer modules counts with what it really holds.
    for (const json& t : plot["placed_tables"]) modules += t["modules"].get<double>();
    double dc = 0, ac = 0;
    for (const json& r : plot["dc_cable_runs"]) dc += r["length_m"].get<double>();
    for (const json& r : plot["ac_cable_runs"]) ac += r["length_m"].get<double>();
    const json& c0 = f.boundaries[i]["coords"][0];
    // The projection is built from the first boundary point, and every length of this plot goes
    // through it. That keeps the fence and the cables in one plane and comparable.
    const geo::UtmProjection utm(c0[0].get<double>(), c0[1].get<double>());

    EXPECT_EQ(quantity(q, "Modules"), modules);
    EXPECT_EQ(quantity(q, table_item[i]), tables);
    // The product is exact only while every table placed in a plot has the full length worked out
    // above. A fixture with shorter tables would need a post count per table.
    EXPECT_EQ(quantity(q, "Piles (estimated)"), tables * piles_per_table[i]);
    const bool central = p["design_mode"] == "central_inverter";
    // The layout result keeps both kinds of device in placed_string_inverters. The design mode
    // decides whether they are billed as combiner boxes or as inverters.
    EXPECT_EQ(quantity(q, central ? "String combiner boxes" : "String inverters"),
              static_cast<double>(plot["placed_string_inverters"].size()));
    EXPECT_EQ(quantity(q, "Central inverters"), central ? plot["num_central_inverters"].get<double>() : 0.0);
    // The equality above would also pass with 0 on both sides, so a central plot must show at
    // least one.
    if (central) {
      EXPECT_GT(quantity(q, "Central inverters"), 0);
    }
    EXPECT_EQ(quantity(q, "ICRs"), static_cast<double>(plot["placed_icrs"].size()));
    EXPECT_EQ(quantity(q, "Lightning arresters"), static_cast<double>(plot["placed_las"].size()));

    // Cables by section: the runs' lengths, and the routes as drawn.
    const std::string dc_section = central ? "table → combiner box" : "table → inverter";
    // With central inverters, the runs in ac_cable_runs go from combiner box to ICR and carry DC,
    // so the bill lists them under another item although the JSON key stays the same.
    const std::string ac_item = central ? "DC cable" : "AC cable";
    const std::string ac_section = central ? "combiner box → ICR" : "inverter → ICR";
    // The detail text is part of the lookup, so the arrows and the allowance must match the bill's
    // wording character by character. The tolerance only absorbs floating-point differences in
    // summing.
    EXPECT_NEAR(quantity(q, "DC string cable", dc_section + ", with 10 m per string"), dc, 1e-6);
    EXPECT_NEAR(quantity(q, ac_item, ac_section + ", with 4 m per run"), ac, 1e-6);
    const double runs_dc = static_cast<double>(plot["dc_cable_runs"].size());
    // Allows 2 mm for each run plus 1 cm overall, since the length is worked out again from WGS 84
    // coordinates. With 100 runs that is 0.21 m.
    EXPECT_NEAR(quantity(q, "DC string cable", dc_section + ", as drawn"),
                projected_length(plot["dc_cable_runs_wgs84"], utm), 0.002 * runs_dc + 0.01);
    EXPECT_NEAR(quantity(q, ac_item, ac_section + ", as drawn"),
                projected_length(plot["ac_cable_runs_wgs84"], utm),
                0.002 * static_cast<double>(plot["ac_cable_runs"].size()) + 0.01);
    // Without any runs the DC comparisons above would hold trivially, 0 against 0.
    EXPECT_GT(runs_dc, 0);

    // The fence is the boundary's perimeter; the road a 6 m strip inside it.
    json ring = f.boundaries[i]["coords"];
    // An open ring would lose its last side, the one from the final point back to the first. A
    // ring that is already closed is left as it is.
    if (ring.front() != ring.back()) ring.push_back(ring.front());
    const double perimeter = projected_length(json::array({ring}), utm);
    // One part in ten thousand, so 0.2 m on a 2,000 m fence.
    EXPECT_NEAR(quantity(q, "Perimeter fence"), perimeter, perimeter * 1e-4);
    // Perimeter times width overstates a strip laid inside the boundary, because the corners
    // overlap. A 500 m square gives 12,000 m² by this product but 500² − 488² = 11,856 m² in fact,
    // 1.2 % less, which the 5 % tolerance covers.
    EXPECT_NEAR(quantity(q, "Perimeter road"), perimeter * 6, perimeter * 6 * 0.05);
    EXPECT_EQ(quantity(q, "Plot area"), plot["total_area_m2"].get<double>());
    EXPECT_EQ(quantity(q, "Buildable area"), plot["buildable_area_m2"].get<double>());
    EXPECT_EQ(quantity(q, "Used area"), plot["net_layout_area_m2"].get<double>());
    EXPECT_NEAR(quantity(q, "Capacity"), plot["total_capacity_mwp"].get<double>(), 1e-9);
  }
  // The plant sums the plots, line by line.
  for (const char* item :
       {"Modules", "Tables", "Trackers", "Piles (estimated)", "ICRs", "Lightning arresters",
        "Perimeter fence", "Perimeter road", "Plot area", "Used area", "Cable trench"}) {
    double sum = 0;
    // The item is looked up without a detail, and a plot that lacks it has to contribute 0:
    // trackers, for example, stand only in the second plot.
    for (const auto& q : b.plots) sum += quantity(q, item);
    EXPECT_NEAR(quantity(b.plant, item), sum, 1e-6) << item;
  }
  // The sums would agree at 0 as well, so these two lines make sure that both kinds of mounting
  // reached the plant's bill.
  EXPECT_GT(quantity(b.plant, "Trackers"), 0);
  EXPECT_GT(quantity(b.plant, "Tables"), 0);
}

// openpyxl reads the workbook (sheets, and the plant's figures against the plots'), Python's csv
// module the CSV, and ezdxf sums the cable polylines of the drawing.
constexpr const char* peer_script = R"PY(
import csv, json, sys, openpyxl, ezdxf
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
def lines(sheet):
    out = {}
    for row in sheet.iter_rows(min_row=5, values_only=True):
        if row[0] is None: continue
        out[row[0] + " | " + (row[1] or "")] = [row[2], row[3]]
    return out
sheets = {name: lines(book[name]) for name in book.sheetnames}
plant = sheets["Plant"]
mismatches = []
for key, (value, unit) in plant.items():
    total = sum(s[key][0] for name, s in sheets.items() if name != "Plant" and key in s)
    if abs(total - value) > 1e-6 * max(1, abs(value)): mismatches.append([key, value, total])
with open(sys.argv[2], newline="", encoding="utf-8") as f:
    rows = list(csv.DictReader(f))
csv_plant = {r["item"] + " | " + r["detail"]: float(r["quantity"]) for r in rows if r["scope"] == "Plant"}
doc = ezdxf.readfile(sys.argv[3])
def drawn(layer):
    return sum(sum(((b[0]-a[0])**2 + (b[1]-a[1])**2) ** 0.5 for a, b in zip(pts, pts[1:]))
               for pts in ([tuple(p) for p in e.get_points("xy")] for e in doc.modelspace()
                           if e.dxf.layer == layer and e.dxftype() == "LWPOLYLINE"))
print(json.dumps({"sheets": book.sheetnames, "plant": plant, "mismatches": mismatches, "csv_plant": csv_plant,
                  "csv_scopes": sorted(set(r["scope"] for r in rows)),
                  "dxf_dc": drawn("DC-CABLES"), "dxf_ac": drawn("AC-CABLES")}))
)PY";

// Writes the three files, lets one Python process read them all, and compares the single JSON
// object it prints with the bill in memory.
TEST(QuantitiesFiles, OpenpyxlAndCsvReadTheSameFiguresAndTheDxfDrawsTheSameCables) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quantities-test-XXXXXX").string();
  // mkdtemp replaces the X's inside the string itself, so it needs a writable buffer, and
  // afterwards the pattern holds the real folder name.
  ASSERT_TRUE(::mkdtemp(pattern.data()));
  const std::filesystem::path dir = pattern;
  const RunInfo run{"Jodhpur East",  "Layout @ 2026-01-05T10:20:30.123Z", "run-1", 3, "", "",
                    fixture().params};
  write_quantities_xlsx(bill(), run, dir / "bill.xlsx");
  {
    // The inner block closes the stream, which flushes the CSV before Python opens it. Binary mode
    // keeps the line ends as quantities_csv made them.
    std::ofstream out(dir / "bill.csv", std::ios::binary);
    out << quantities_csv(bill());
  }
  write_dxf(build_drawing(fixture().sources, fixture().params), run, dir / "layout.dxf");
  // With -c, Python puts the remaining arguments at sys.argv[1] to [3], so the order workbook,
  // CSV, drawing must match the script.
  const auto r = testing::run_tool({"/usr/bin/python3", "-c", peer_script, (dir / "bill.xlsx").string(),
                                    (dir / "bill.csv").string(), (dir / "layout.dxf").string()},
                                   "python3-openpyxl python3-ezdxf");
  // Removed before the first ASSERT, since a failed one leaves the test at once and the folder
  // would stay behind.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->status, 0) << r->output;
  // Starts at the first brace, so warnings that the libraries print ahead of the JSON do not break
  // the parsing.
  const json out = json::parse(r->output.substr(r->output.find('{')));

  EXPECT_EQ(out["sheets"], json::array({"Plant", "Plot 1", "Plot 2", "Plot 3"}));
  // The script adds up the plot sheets for each item and detail of the plant sheet, and lists
  // those that differ by more than a millionth of the value, or of 1 when the value is smaller.
  EXPECT_EQ(out["mismatches"], json::array());
  const json& plant = out["plant"];
  EXPECT_EQ(plant["Modules | 580 Wp, 2.38 × 1.13 m"][0].get<double>(), quantity(bill().plant, "Modules"));
  EXPECT_EQ(plant["Modules | 580 Wp, 2.38 × 1.13 m"][1], "pcs");
  EXPECT_EQ(plant["ICRs | inverter control rooms"][0].get<double>(), quantity(bill().plant, "ICRs"));
  // The CSV holds rounded figures, so each may be off by half a unit of its last decimal: 0.5 for
  // a line with no decimals, 0.05 for one decimal. The extra 1e-9 covers values exactly on that
  // edge.
  for (const auto& line : bill().plant.lines)
    EXPECT_NEAR(out["csv_plant"][line.item + " | " + line.detail].get<double>(), line.value,
                std::pow(10.0, -line.decimals) / 2 + 1e-9)
        << line.item;
  // The script sorts the scopes, so this checks which ones occur and not the order of the rows in
  // the file.
  EXPECT_EQ(out["csv_scopes"], json::array({"Plant", "Plot 1", "Plot 2", "Plot 3"}));

  // The cable routes of the drawing are the "as drawn" sections, all plots together.
  double dc = 0, ac = 0;
  for (const auto& line : bill().plant.lines) {
    // The bill gives the same cables a second time with allowances for connections, which the
    // drawing does not contain. Of the lines kept, everything but the string cable counts as AC,
    // including a central plot's DC cable, as on the drawing's AC-CABLES layer.
    if (!line.detail.ends_with(", as drawn")) continue;
    (line.item == "DC string cable" ? dc : ac) += line.value;
  }
  EXPECT_NEAR(out["dxf_dc"].get<double>(), dc, dc * 1e-5);
  EXPECT_NEAR(out["dxf_ac"].get<double>(), ac, ac * 1e-5);
}

// The report's second page: the plant's bill and the string sizing, as poppler reads them.
TEST(QuantitiesFiles, TheReportSummarisesThemOnASecondPage) {
  // A copy, because the shared bill is const and the other tests expect it without this sizing.
  layout::BillOfQuantities b = bill();
  // Written by hand so that a limit is broken: strings of 28 modules against a maximum of 26. The
  // report then has a message to print, which is looked for below.
  b.string_sizing = json::parse(R"({"status": "limits_broken", "string_length_modules": 28,
      "design_min_temp_c": -4, "design_max_cell_temp_c": 68, "temperature_source": "weather_year",
      "module": {"name": "Generic 580"}, "inverter": null, "min_modules_per_string": 1,
      "max_modules_per_string": 26, "string_voc_max_v": 1562, "string_vmp_min_v": 1050, "string_vmp_max_v": 1300,
      "broken": [{"message": "Strings of 28 modules reach 1,562 V at −4 °C, above the module's 1,500 V"}]})");
  const RunInfo run{"Jodhpur East",  "Layout @ 2026-01-05T10:20:30.123Z", "run-1", 3, "", "",
                    fixture().params};
  std::string pattern = (std::filesystem::temp_directory_path() / "quantities-pdf-XXXXXX").string();
  ASSERT_TRUE(::mkdtemp(pattern.data()));
  const std::filesystem::path dir = pattern;
  {
    std::ofstream out(dir / "report.pdf", std::ios::binary);
    out << write_pdf(build_drawing(fixture().sources, fixture().params), run, std::nullopt, &b);
  }
  const auto info = testing::run_tool({"pdfinfo", (dir / "report.pdf").string()}, "poppler-utils");
  // Reading starts at page 2, so text that stands only on the first page cannot satisfy the
  // searches below. The final dash sends the text to standard output.
  const auto text = testing::run_tool({"pdftotext", "-f", "2", "-layout", (dir / "report.pdf").string(), "-"},
                                      "poppler-utils");
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(info && text);
  // pdfinfo pads its columns with spaces, hence the \s+, and the line end after the 2 keeps a
  // count such as 20 from matching.
  EXPECT_TRUE(std::regex_search(info->output, std::regex(R"(Pages:\s+2\n)"))) << info->output;
  for (const std::string s : {"What the plant is built from", "Bill of quantities", "Modules",
                              "Piles (estimated)", "Perimeter fence", "String sizing", "Generic 580", "26",
                              "Strings of 28 modules reach 1,562 V", "Plot 3"})
    EXPECT_NE(text->output.find(s), std::string::npos) << s << "\n" << text->output;
}

}  // namespace
}  // namespace tessaray::cloud::exports
