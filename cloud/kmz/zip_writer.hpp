// Writing a small zip in memory (a KMZ is a zip with doc.kml first): used by the fixtures, the
// tests and the benchmark, and by anything that hands out KMZ files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tessaray::cloud::kmz {

struct ZipEntry {
  std::string name;
  std::string data;
  bool store = false;  // store uncompressed instead of deflating
};

// Throws std::runtime_error when libzip fails.
std::vector<std::byte> write_zip(const std::vector<ZipEntry>& entries);

}  // namespace tessaray::cloud::kmz
