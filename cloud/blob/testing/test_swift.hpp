#pragma once
#include <expected>
#include <string>

#include "cloud/blob/s3/s3_store.hpp"

namespace tessaray::cloud::blob::testing {

// A new, empty bucket on the tests' S3 store (OpenStack Swift, scripts/test-swift) with the
// settings to reach it, or why there is none (Swift not installed): tests then skip with that
// text. Under CTest the store is the one the "swift" fixture started (TESSARAY_TEST_SWIFT names its
// state folder); a test program run by hand starts its own on first use and stops it at exit.
// `credentials_file` is the file the settings' credentials were read from.
struct SwiftBucket {
  S3Settings settings;
  std::string credentials_file;
};
std::expected<SwiftBucket, std::string> fresh_swift_bucket();

// True when TESSARAY_TEST_CLOUD_OBJECTS=s3: the test clouds keep their objects in a bucket of the
// tests' S3 store instead of a folder (CTest runs some module tests once more that way).
bool cloud_tests_use_s3();

}  // namespace tessaray::cloud::blob::testing
