// The report's page of what the plant is built from: the plant's bill of quantities, the plots'
// main counts, and the string sizing check with every limit it finds broken.
#pragma once

#include <cairo.h>

#include "cloud/exports/run_info.hpp"
#include "cloud/layout/quantities.hpp"

namespace tessaray::cloud::exports {

// Draws one more page of `page_w` × `page_h` points and shows it.
void quantities_page(cairo_t* cr, double page_w, double page_h, const layout::BillOfQuantities& bill,
                     const RunInfo& run);

}  // namespace tessaray::cloud::exports
