#pragma once
// What a scenario process reports: one JSON value per "RESULT " line of its standard output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "helper_process.hpp"

namespace qora::scenario {

inline std::vector<nlohmann::ordered_json> results(const Finished& finished) {
  std::vector<nlohmann::ordered_json> found;
  std::size_t start = 0;
  while (start < finished.out.size()) {
    auto end = finished.out.find('\n', start);
    if (end == std::string::npos) end = finished.out.size();
    const std::string line = finished.out.substr(start, end - start);
    if (line.starts_with("RESULT ")) found.push_back(nlohmann::ordered_json::parse(line.substr(7)));
    start = end + 1;
  }
  return found;
}

// The one result a scenario must report; a test failure shows both output streams otherwise.
inline nlohmann::ordered_json single_result(const Finished& finished) {
  const auto all = results(finished);
  EXPECT_EQ(all.size(), 1u) << "stdout:\n" << finished.out << "\nstderr:\n" << finished.err;
  return all.empty() ? nlohmann::ordered_json::object() : all.front();
}

}  // namespace qora::scenario
