#pragma once
// What a launch brings on its command line: deep links of our schemes and documents as file
// URLs. Other arguments are left to the application.
#include <string>
#include <vector>

namespace qora::gtk {

// Arguments that begin with one of the schemes followed by ":" (compared byte for byte).
std::vector<std::string> deep_link_arguments(const std::vector<std::string>& args,
                                             const std::vector<std::string>& schemes);
// Arguments that begin with "file://".
std::vector<std::string> file_url_arguments(const std::vector<std::string>& args);

// This process's own command line, program first.
std::vector<std::string> process_arguments();

}  // namespace qora::gtk
