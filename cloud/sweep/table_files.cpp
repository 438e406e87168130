/*
 * Turns the variants of a sweep and their outcomes into a table, once as CSV text and once as a
 * one-sheet workbook. Both writers pair variants[k] with outcomes[k] and take the figure columns
 * from one shared array, so an entry added there appears in both at the same place. The headings
 * of the varied parameters come from the first variant alone, so the variants passed in must hold
 * the same parameters in the same order. CSV text goes through quoting helpers, while the workbook
 * gets typed cells.
 */
#include "cloud/sweep/table_files.hpp"

#include <fmt/format.h>
#include <xlsxwriter.h>

#include <optional>
#include <stdexcept>

namespace tessaray::cloud::sweep {
namespace {

using nlohmann::json;

// A figure column: its CSV name, its heading in the sheet, its number format and how it is read.
struct Column {
  const char* name;
  const char* heading;
  const char* format;
  // An empty optional stands for a figure that is missing by itself and leaves its cell blank. The
  // lambdas below capture nothing, so they convert to this plain function pointer.
  std::optional<double> (*read)(const VariantFigures&);
};

// The order here is the column order in both tables, and write_sweep_xlsx looks up its cell
// formats by the same index.
const Column columns[] = {
    {"mwp_dc", "MWp DC", "#,##0.000",
     [](const VariantFigures& f) -> std::optional<double> { return f.mwp_dc; }},
    {"mw_ac", "MW AC", "#,##0.000", [](const VariantFigures& f) -> std::optional<double> { return f.mw_ac; }},
    {"tables", "Tables", "#,##0",
     [](const VariantFigures& f) -> std::optional<double> { return static_cast<double>(f.tables); }},
    {"gcr", "GCR", "0.000", [](const VariantFigures& f) -> std::optional<double> { return f.gcr; }},
    {"year_1_energy_kwh", "Year-1 energy (kWh)", "#,##0",
     [](const VariantFigures& f) { return f.year_1_energy_kwh; }},
    {"specific_yield_kwh_kwp", "Specific yield (kWh/kWp)", "#,##0.0",
     [](const VariantFigures& f) { return f.specific_yield_kwh_per_kwp; }},
    {"performance_ratio", "PR", "0.000", [](const VariantFigures& f) { return f.performance_ratio; }},
    {"dc_cable_m", "DC cable (m)", "#,##0",
     [](const VariantFigures& f) -> std::optional<double> { return f.dc_cable_m; }},
    {"ac_cable_m", "AC cable (m)", "#,##0",
     [](const VariantFigures& f) -> std::optional<double> { return f.ac_cable_m; }},
};

// The apostrophe goes on before the search for characters that need quoting, so it ends up inside
// the quotes: =A1,"x" becomes "'=A1,""x""".
std::string csv_field(const std::string& text) {
  std::string t = text;
  if (!t.empty() && (t[0] == '=' || t[0] == '+' || t[0] == '-' || t[0] == '@')) t = "'" + t;
  if (t.find_first_of(",\"\r\n") == std::string::npos) return t;
  std::string out = "\"";
  for (char c : t) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Numbers as numbers (a negative one keeps its sign), the rest as text.
std::string csv_value(const json& v) {
  // csv_field would turn -5 into '-5, which a spreadsheet reads as text.
  if (v.is_number()) return value_text(v);
  return csv_field(value_text(v));
}

}  // namespace

std::string sweep_csv(const std::vector<Variant>& variants, const std::vector<VariantOutcome>& outcomes) {
  std::string out = "variant";
  if (!variants.empty())
    for (const auto& [name, value] : variants[0].values) out += "," + csv_field(name);
  out += ",status";
  for (const Column& c : columns) out += std::string(",") + c.name;
  out += ",note\r\n";
  // Stops at the shorter of the two lists, so a variant without an outcome gets no row. The first
  // column is the position counted from 1, not Variant::index.
  for (std::size_t k = 0; k < variants.size() && k < outcomes.size(); ++k) {
    const auto& o = outcomes[k];
    out += std::to_string(k + 1);
    for (const auto& [name, value] : variants[k].values) out += "," + csv_value(value);
    out += "," + o.status;
    for (const Column& c : columns) {
      out += ",";
      // The comma is already written, so a variant without figures still has all its columns and
      // its note stays under the right heading.
      if (!o.figures) continue;
      // Twelve digits: the sums' last binary digits are noise (196.50400000000002).
      if (const auto v = c.read(*o.figures)) out += fmt::format("{:.12g}", *v);
    }
    out += "," + csv_field(o.reason) + "\r\n";
  }
  return out;
}

void write_sweep_xlsx(const std::vector<Variant>& variants, const std::vector<VariantOutcome>& outcomes,
                      const std::filesystem::path& path) {
  lxw_workbook* book = workbook_new(path.c_str());
  if (!book) throw std::runtime_error("cannot make the workbook " + path.string());
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Sweep");
  if (!sheet) {
    // Closing is what frees the book, so it has to happen before the throw leaves the function.
    workbook_close(book);
    throw std::runtime_error("the sheet could not be added");
  }
  lxw_format* head = workbook_add_format(book);
  format_set_bold(head);
  format_set_bottom(head, LXW_BORDER_THIN);
  format_set_text_wrap(head);
  // One format per entry of columns, at the same index. The workbook owns them, so nothing here
  // frees them.
  std::vector<lxw_format*> formats;
  for (const Column& c : columns) {
    formats.push_back(workbook_add_format(book));
    format_set_num_format(formats.back(), c.format);
  }

  const std::size_t varied = variants.empty() ? 0 : variants[0].values.size();
  lxw_col_t col = 0;
  worksheet_write_string(sheet, 0, col++, "Variant", head);
  if (!variants.empty())
    for (const auto& [name, value] : variants[0].values)
      worksheet_write_string(sheet, 0, col++, name.c_str(), head);
  worksheet_write_string(sheet, 0, col++, "Status", head);
  for (const Column& c : columns) worksheet_write_string(sheet, 0, col++, c.heading, head);
  worksheet_write_string(sheet, 0, col, "Note", head);
  // col was not advanced past the Note heading and still points at it: with one varied parameter
  // it is 12, and columns 0 to 11 get width 14.
  worksheet_set_column(sheet, 0, static_cast<lxw_col_t>(col - 1), 14, nullptr);
  worksheet_set_column(sheet, col, col, 60, nullptr);

  for (std::size_t k = 0; k < variants.size() && k < outcomes.size(); ++k) {
    const auto row = static_cast<lxw_row_t>(k + 1);
    const auto& o = outcomes[k];
    col = 0;
    worksheet_write_number(sheet, row, col++, static_cast<double>(k + 1), nullptr);
    for (std::size_t i = 0; i < varied; ++i, ++col) {
      const json& v = variants[k].values[i].second;
      if (v.is_number())
        worksheet_write_number(sheet, row, col, v.get<double>(), nullptr);
      else if (v.is_boolean())
        worksheet_write_boolean(sheet, row, col, v.get<bool>(), nullptr);
      else
        worksheet_write_string(sheet, row, col, value_text(v).c_str(), nullptr);
    }
    worksheet_write_string(sheet, row, col++, o.status.c_str(), nullptr);
    // col advances in the loop header whether or not a cell is written, so a missing figure leaves
    // a gap instead of pulling later ones to the left.
    for (std::size_t c = 0; c < std::size(columns); ++c, ++col)
      if (o.figures)
        if (const auto v = columns[c].read(*o.figures))
          worksheet_write_number(sheet, row, col, *v, formats[c]);
    if (!o.reason.empty()) worksheet_write_string(sheet, row, col, o.reason.c_str(), nullptr);
  }
  worksheet_freeze_panes(sheet, 1, 0);
  // The file is assembled here, so a path that cannot be written shows up only at this call. The
  // book is freed even on failure and must not be used afterwards.
  if (const lxw_error e = workbook_close(book); e != LXW_NO_ERROR)
    throw std::runtime_error(std::string("the workbook could not be written: ") + lxw_strerror(e));
}

}  // namespace tessaray::cloud::sweep
