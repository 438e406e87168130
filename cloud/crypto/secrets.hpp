#pragma once
#include <filesystem>

#include "cloud/crypto/encoding.hpp"

namespace tessaray::cloud::crypto {

// Reads the secret `name` from `dir`, or creates it there with 32 random bytes on first use.
// The folder is made owner-only (0700) and the file is written owner-only (0600), atomically,
// so that two processes starting together agree on one value. A file that exists but is
// readable by others or of the wrong size is refused rather than used.
Bytes load_or_create_secret(const std::filesystem::path& dir, const std::string& name);

}  // namespace tessaray::cloud::crypto
