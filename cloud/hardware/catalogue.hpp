#pragma once
#include <span>
#include <string_view>

namespace tessaray::cloud::hardware {

// The managed catalogue: generic modules and inverters written by the Tessaray team, kept in
// cloud/hardware/catalogue/ and compiled into the server, offered to every user.
struct CatalogueFile {
  std::string_view name;   // file name, such as "generic-bifacial-580.PAN"
  std::string_view bytes;  // the file as written
};
std::span<const CatalogueFile> catalogue_files();

}  // namespace tessaray::cloud::hardware
