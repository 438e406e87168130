#pragma once
#include <string>
#include <string_view>

namespace tessaray::cloud::hardware {

// The text of a parameter file as UTF-8. A UTF-8 byte-order mark is dropped; text that is valid
// UTF-8 is kept as it is; anything else is read as Windows-1252 (the usual encoding of files
// written on Windows), so a degree sign or a micro sign in a comment never breaks the file.
std::string decode_text(std::string_view bytes);

}  // namespace tessaray::cloud::hardware
