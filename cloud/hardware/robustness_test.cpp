// The readers answer a status for any input: thousands of mutated copies of the fixtures
// (truncations, byte flips, inserted and deleted runs, huge numbers, deep nesting, binary noise).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "cloud/hardware/file_readers.hpp"

using namespace tessaray::cloud::hardware;

namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(TESSARAY_TESTDATA) + "/hardware/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string mutate(std::string s, std::mt19937& rng) {
  auto pick = [&](std::size_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  switch (pick(7)) {
    case 0:  // truncation
      s.resize(pick(s.size() + 1));
      break;
    case 1:  // byte flips
      for (int i = 0, n = 1 + static_cast<int>(pick(16)); i < n && !s.empty(); ++i)
        s[pick(s.size())] = static_cast<char>(pick(256));
      break;
    case 2: {  // a huge or odd number in place of a value
      static const char* numbers[] = {"1e308",   "-1e308", "1e999", "nan",    "inf", "99999999999999999999",
                                      "0x1p4",   "-",      ".",     "1,2,3,", "",    "=",
                                      "\xB0\xB5"};
      const auto eq = s.find('=', pick(s.size()));
      if (eq != std::string::npos)
        s.replace(eq + 1, s.find('\n', eq) - eq - 1, numbers[pick(std::size(numbers))]);
      break;
    }
    case 3: {  // deep nesting inserted somewhere
      std::string deep;
      for (int i = 1, n = static_cast<int>(pick(80)); i < n; ++i) deep += std::string(i, ' ') + "K=V\n";
      s.insert(pick(s.size() + 1), deep);
      break;
    }
    case 4:  // a run deleted
      if (!s.empty()) {
        const auto at = pick(s.size());
        s.erase(at, pick(s.size() - at + 1));
      }
      break;
    case 5:  // a run duplicated
      if (!s.empty()) {
        const auto at = pick(s.size());
        s.insert(at, s.substr(at, pick(512)));
      }
      break;
    default:  // binary noise
      for (int i = 0, n = static_cast<int>(pick(64)); i < n; ++i)
        s.insert(pick(s.size() + 1), 1, static_cast<char>(pick(256)));
  }
  return s;
}

bool is_status(const std::string& s) { return s == "OK" || s == "PARTIAL" || s == "FAILED"; }

TEST(FileReadersRobustness, AnswerAStatusForThousandsOfMutatedFiles) {
  const char* files[] = {"bifacial-bom.PAN",  "monofacial-cp1252.PAN", "monofacial-crlf.PAN",
                         "no-dimensions.PAN", "string-crlf.OND",       "central.OND",
                         "micro.OND"};
  std::mt19937 rng(20261215);
  int seen_partial = 0;
  for (int round = 0; round < 600; ++round) {
    for (const auto* file : files) {
      auto bytes = fixture(file);
      for (int k = 0, n = 1 + round % 3; k < n; ++k) bytes = mutate(std::move(bytes), rng);
      const auto m = read_module_file(bytes);
      const auto i = read_inverter_file(bytes);
      ASSERT_TRUE(is_status(m.status) && is_status(i.status)) << file << " round " << round;
      ASSERT_EQ(m.error.has_value(), m.status != "OK");
      ASSERT_TRUE(m.values["pnomWp"].is_number() && i.values["pnomConvKw"].is_number());
      // Every record must be writable as JSON (texts cut mid-character are replaced).
      (void)m.values.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      seen_partial += m.status == "PARTIAL" || i.status == "PARTIAL";
    }
  }
  EXPECT_GT(seen_partial, 0) << "the mutations should reach the field checks, not only the first line";
}

}  // namespace
