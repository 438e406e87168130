// PNG thumbnail of a layout: boundaries, tables, ICRs and arrester circles, drawn with cairo.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

namespace tessaray::cloud::layout {

// `boundaries`: the site's boundary records (may be empty); `document`: the layout result document
// (an array of plot results). Answers the PNG bytes of a `width` x `height` image.
std::expected<std::string, std::string> render_thumbnail(const nlohmann::json& boundaries,
                                                         const nlohmann::json& document, int width,
                                                         int height);

}  // namespace tessaray::cloud::layout
