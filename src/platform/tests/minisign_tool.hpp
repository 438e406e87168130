// The real minisign tool for tests: a fresh key pair in a temporary folder, and signatures of
// files made with it (prehashed by default, legacy on request).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tessaray::testing {

inline std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_text(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// A temporary folder removed with the object.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaray-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A key pair made by `minisign -G` without a password; paths are our own temporary ones, so
// quoting them for the shell is enough.
class MinisignKey {
 public:
  MinisignKey(const std::filesystem::path& folder, const std::string& name)
      : public_file_(folder / (name + ".pub")), secret_file_(folder / (name + ".key")) {
    run("minisign -G -W -p '" + public_file_.string() + "' -s '" + secret_file_.string() + "'");
  }
  const std::filesystem::path& public_file() const { return public_file_; }
  const std::filesystem::path& secret_file() const { return secret_file_; }
  std::string public_text() const { return read_text(public_file_); }

  // Signs `file` into `file`.minisig (or `signature`) and answers the signature file's text.
  std::string sign(const std::filesystem::path& file, bool legacy = false,
                   const std::string& trusted = "release", std::filesystem::path signature = {}) const {
    if (signature.empty()) signature = file.string() + ".minisig";
    run(std::string("minisign -S") + (legacy ? " -l" : "") + " -s '" + secret_file_.string() + "' -m '" +
        file.string() + "' -x '" + signature.string() + "' -t '" + trusted + "'");
    return read_text(signature);
  }

 private:
  static void run(const std::string& command) {
    int status = std::system((command + " >/dev/null 2>&1 </dev/null").c_str());
    ASSERT_EQ(status, 0) << "failed: " << command;
  }
  std::filesystem::path public_file_, secret_file_;
};

}  // namespace tessaray::testing
