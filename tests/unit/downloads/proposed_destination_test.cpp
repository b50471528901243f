#include "downloads/proposed_destination.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace qora::downloads {
namespace {

struct DestinationCase {
  const char* name;
  std::string engine;
  std::string url;
  std::string expected;
};

const DestinationCase kCases[] = {
    {"engine_name_joined_to_downloads", "rapport.xlsx", "https://e.test/x/y", "/dl/rapport.xlsx"},
    {"absolute_engine_path_kept", "/srv/partage/rapport.xlsx", "https://e.test/x", "/srv/partage/rapport.xlsx"},
    {"engine_name_cannot_leave_the_folder", "../../etc/passwd", "https://e.test/x", "/dl/passwd"},
    {"engine_dot_dot_is_no_name", "..", "https://e.test/f/bilan.csv", "/dl/bilan.csv"},
    {"no_engine_name_takes_url_segment", "", "https://e.test/f/bilan.csv?v=2#x", "/dl/bilan.csv"},
    {"url_path_ending_in_slash", "", "https://e.test/f/", "/dl/telechargement-qora"},
    {"url_without_path", "", "https://e.test", "/dl/telechargement-qora"},
    {"percent_encoded_segment_kept_encoded", "", "https://e.test/f/r%C3%A9sum%C3%A9%20final.pdf",
     "/dl/r%C3%A9sum%C3%A9%20final.pdf"},
    {"url_encodes_what_it_must", "", "https://e.test/f/été 1.csv", "/dl/%C3%A9t%C3%A9%201.csv"},
    {"encoded_slash_stays_in_the_name", "", "https://e.test/a%2Fb", "/dl/a%2Fb"},
    {"unparsable_url", "", "pas une adresse", "/dl/telechargement-qora"},
    {"opaque_url", "", "data:text/plain,bonjour", "/dl/telechargement-qora"},
};

// Test names say which case it is; the whole case need not be dumped.
void PrintTo(const DestinationCase& c, std::ostream* out) { *out << c.name; }

class ProposedDestination : public testing::TestWithParam<DestinationCase> {};

TEST_P(ProposedDestination, FollowsTheEngineThenTheUrl) {
  const auto& c = GetParam();
  EXPECT_EQ(proposed_destination(c.engine, c.url, "/dl").string(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Downloads, ProposedDestination, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileNameText, RepairsBytesThatAreNotText) {
  EXPECT_EQ(file_name_text("/tmp/bilan 2024.xlsx"), "bilan 2024.xlsx");
  EXPECT_EQ(file_name_text("/tmp/r\xE9sum\xE9.pdf"), "r\xEF\xBF\xBDsum\xEF\xBF\xBD.pdf");
  EXPECT_EQ(file_name_text("/"), "");
}

}  // namespace
}  // namespace qora::downloads
