/*
 * Produces the export files of a layout and reports the ones that were written. The overload
 * taking only a request builds the drawing and, if needed, the bill of quantities, then hands both
 * to the overload that runs each format. A failure while preparing them ends with no files,
 * whereas a failing format loses only its own file.
 */
#include "cloud/exports/export_files.hpp"

#include <spdlog/spdlog.h>

#include <fstream>
#include <functional>

#include "cloud/exports/dxf_writer.hpp"
#include "cloud/exports/kmz_writer.hpp"
#include "cloud/exports/pdf_report.hpp"
#include "cloud/exports/quantities_files.hpp"

namespace tessaray::cloud::exports {
namespace {

// For the writers that return their file as bytes. Closing before the test lets a failed final
// flush raise the exception too.
void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string who(const RunInfo& run) {
  return run.run_id.empty() ? std::string("layout") : "run " + run.run_id;
}

}  // namespace

std::vector<WrittenFile> write_files(const Drawing& d, const ExportRequest& request,
                                     const std::filesystem::path& dir) {
  std::vector<WrittenFile> out;
  for (const Format& f : formats) {
    const bool quantities = f.kind == "quantities_xlsx" || f.kind == "quantities_csv";
    // Without a bill the two quantities formats are left out silently; this also protects the
    // dereferences below.
    if (quantities && !request.quantities) continue;
    const auto path = dir / f.file_name;
    try {
      if (f.kind == "dxf")
        write_dxf(d, request.run, path);
      else if (f.kind == "pdf")
        write_bytes(path, write_pdf(d, request.run, energy_figures(request.energy), request.quantities));
      else if (f.kind == "kmz")
        write_bytes(path, write_kmz(d, request.run));
      else if (f.kind == "quantities_xlsx")
        write_quantities_xlsx(*request.quantities, request.run, path);
      else if (f.kind == "quantities_csv")
        write_bytes(path, quantities_csv(*request.quantities));
      // Taking the size throws if no file is there, so an entry is added only for a file that
      // exists.
      out.push_back({f, path, static_cast<std::int64_t>(std::filesystem::file_size(path))});
    } catch (const std::exception& e) {
      spdlog::error("{}: the {} export failed: {}", who(request.run), f.kind, e.what());
      // The error_code form of remove() does not throw for a file that is missing or locked, so
      // the loop goes on to the next format.
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
  }
  return out;
}

layout::BillOfQuantities bill_of_quantities(std::span<const PlotSource> plots, const nlohmann::json& params) {
  layout::BillOfQuantities bill;
  // The plot number passed on is the position in `plots`, so skipping a plot without a result does
  // not renumber the others.
  for (std::size_t i = 0; i < plots.size(); ++i) {
    if (!plots[i].result) continue;
    // The conditional yields a temporary, which this reference keeps alive until the end of the
    // iteration.
    const nlohmann::json& boundary = plots[i].boundary ? *plots[i].boundary : nlohmann::json::object();
    layout::add_plot(bill, layout::plot_quantities(static_cast<int>(i), boundary, *plots[i].result, params),
                     *plots[i].result);
  }
  return bill;
}

std::vector<WrittenFile> write_files(const ExportRequest& request, const std::filesystem::path& dir) {
  Drawing d;
  // Declared outside the try block because the request passed on below points to it while the
  // files are written.
  layout::BillOfQuantities bill;
  try {
    d = build_drawing(request.plots, request.run.params);
    if (!request.quantities) bill = bill_of_quantities(request.plots, request.run.params);
  } catch (const std::exception& e) {
    spdlog::error("{}: no exports: {}", who(request.run), e.what());
    return {};
  }
  ExportRequest with_bill = request;
  if (!with_bill.quantities) with_bill.quantities = &bill;
  return write_files(d, with_bill, dir);
}

}  // namespace tessaray::cloud::exports
