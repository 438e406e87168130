/*
 * Checks location names and object keys, so that code taking either from an address can refuse it
 * early.
 */
#include "cloud/blob/object_store.hpp"

namespace tessaray::cloud::blob {

bool is_location(std::string_view name) { return name == projects_location || name == support_location; }

bool is_valid_key(std::string_view key) {
  if (key.empty() || key.size() > 512) return false;
  std::size_t start = 0;
  while (true) {
    const auto slash = key.find('/', start);
    const auto seg =
        key.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // An empty segment means a leading, trailing or doubled slash; refusing a leading "." also
    // rules out "." and "..".
    if (seg.empty() || seg[0] == '.') return false;
    for (char c : seg)
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
            c == '_' || c == '-'))
        return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace tessaray::cloud::blob
