/*
 * Writes a bill of quantities as an Excel workbook or as CSV text. The workbook has a sheet for
 * the plant and then one for each plot, all laid out by the same function with formats made once
 * per workbook. The CSV puts everything in one table, the plots before the plant, with the scope's
 * name repeated in the first column. Both limit decimals to the range 0 to 3.
 */
#include "cloud/exports/quantities_files.hpp"

#include <fmt/format.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace tessaray::cloud::exports {
namespace {

using layout::PlotQuantities;
using layout::QuantityLine;

// The formats belong to the workbook and are freed with it, so they must not be used after it is
// closed.
struct Formats {
  lxw_format* title;
  lxw_format* note;
  lxw_format* head;
  lxw_format* number[4];  // by decimals
};

void write_sheet(lxw_workbook* book, const Formats& f, const std::string& sheet_name, const PlotQuantities& q,
                 const RunInfo& run) {
  lxw_worksheet* sheet = workbook_add_worksheet(book, sheet_name.c_str());
  // The library returns null for a name it refuses, such as a duplicate.
  if (!sheet) throw std::runtime_error("the sheet \"" + sheet_name + "\" could not be added");
  worksheet_set_column(sheet, 0, 0, 24, nullptr);
  worksheet_set_column(sheet, 1, 1, 44, nullptr);
  worksheet_set_column(sheet, 2, 2, 16, nullptr);
  worksheet_set_column(sheet, 3, 3, 8, nullptr);
  worksheet_write_string(sheet, 0, 0, ("Bill of quantities — " + q.name).c_str(), f.title);
  std::string about = run.project_name;
  if (!run.run_name.empty()) about += (about.empty() ? "" : " · ") + run.run_name;
  worksheet_write_string(sheet, 1, 0, about.c_str(), f.note);
  const char* heads[] = {"Item", "Detail", "Quantity", "Unit"};
  for (lxw_col_t c = 0; c < 4; ++c) worksheet_write_string(sheet, 3, c, heads[c], f.head);
  // Rows count from 0: title, project line, an empty row and the column heads come first.
  lxw_row_t row = 4;
  for (const QuantityLine& line : q.lines) {
    worksheet_write_string(sheet, row, 0, line.item.c_str(), nullptr);
    worksheet_write_string(sheet, row, 1, line.detail.c_str(), nullptr);
    // The clamp keeps the index inside the four formats. The cell holds the unrounded value; the
    // format changes only how it is shown.
    worksheet_write_number(sheet, row, 2, line.value, f.number[std::clamp(line.decimals, 0, 3)]);
    worksheet_write_string(sheet, row, 3, line.unit.c_str(), nullptr);
    ++row;
  }
  worksheet_freeze_panes(sheet, 4, 0);
}

// A text starting with =, +, - or @ gets an apostrophe so that a spreadsheet reads it as text, not
// as a formula. This comes before the quoting so that the mark lands inside the quotes. a,"b"
// becomes "a,""b""".
std::string csv_field(const std::string& text) {
  std::string t = text;
  if (!t.empty() && (t[0] == '=' || t[0] == '+' || t[0] == '-' || t[0] == '@')) t = "'" + t;
  if (t.find_first_of(",\"\r\n") == std::string::npos) return t;
  std::string out = "\"";
  for (char c : t) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Numbers bypass csv_field(), so a negative quantity stays a number, and they have no thousands
// separators that would split the field.
void csv_rows(std::string& out, const PlotQuantities& q) {
  for (const QuantityLine& line : q.lines)
    out += csv_field(q.name) + "," + csv_field(line.item) + "," + csv_field(line.detail) + "," +
           fmt::format("{:.{}f}", line.value, std::clamp(line.decimals, 0, 3)) + "," + csv_field(line.unit) +
           "\r\n";
}

}  // namespace

void write_quantities_xlsx(const layout::BillOfQuantities& bill, const RunInfo& run,
                           const std::filesystem::path& path) {
  lxw_workbook* book = workbook_new(path.c_str());
  if (!book) throw std::runtime_error("cannot make the workbook " + path.string());
  Formats f{};
  f.title = workbook_add_format(book);
  format_set_bold(f.title);
  format_set_font_size(f.title, 14);
  f.note = workbook_add_format(book);
  format_set_font_color(f.note, 0x666666);
  f.head = workbook_add_format(book);
  format_set_bold(f.head);
  format_set_bottom(f.head, LXW_BORDER_THIN);
  const char* patterns[] = {"#,##0", "#,##0.0", "#,##0.00", "#,##0.000"};
  for (int i = 0; i < 4; ++i) {
    f.number[i] = workbook_add_format(book);
    format_set_num_format(f.number[i], patterns[i]);
  }
  try {
    write_sheet(book, f, "Plant", bill.plant, run);
    // Sheet names are numbered: a boundary's own name may hold characters a sheet name cannot.
    for (std::size_t i = 0; i < bill.plots.size(); ++i)
      write_sheet(book, f, "Plot " + std::to_string(bill.plots[i].index + 1), bill.plots[i], run);
  } catch (...) {
    // Closing also frees the workbook. Its result is ignored so that the caller gets the first
    // error.
    workbook_close(book);
    throw;
  }
  // The file is put together and written only here, so a path that can't be written shows up at
  // this point.
  if (const lxw_error e = workbook_close(book); e != LXW_NO_ERROR)
    throw std::runtime_error(std::string("the workbook could not be written: ") + lxw_strerror(e));
}

// A bill without lines gives the header row alone.
std::string quantities_csv(const layout::BillOfQuantities& bill) {
  std::string out = "scope,item,detail,quantity,unit\r\n";
  for (const PlotQuantities& q : bill.plots) csv_rows(out, q);
  csv_rows(out, bill.plant);
  return out;
}

}  // namespace tessaray::cloud::exports
