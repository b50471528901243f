/*
 * Picks deep links and file URLs out of argument lists by plain prefix tests, and reads this
 * process's own arguments from /proc/self/cmdline, splitting them at NUL bytes.
 */
#include "platform/gtk/launch_arguments.hpp"

#include <fstream>
#include <iterator>
#include <string_view>

namespace qora::gtk {

namespace {
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}
}  // namespace

std::vector<std::string> deep_link_arguments(const std::vector<std::string>& args,
                                             const std::vector<std::string>& schemes) {
  std::vector<std::string> links;
  for (const auto& arg : args) {
    for (const auto& scheme : schemes) {
      // With scheme "qora", "qora:open" matches but "qora" and "qorax:a" do not; the break keeps
      // an argument from being added twice when several schemes match it.
      if (!scheme.empty() && starts_with(arg, scheme) && arg.size() > scheme.size() &&
          arg[scheme.size()] == ':') {
        links.push_back(arg);
        break;
      }
    }
  }
  return links;
}

std::vector<std::string> file_url_arguments(const std::vector<std::string>& args) {
  std::vector<std::string> urls;
  for (const auto& arg : args) {
    if (starts_with(arg, "file://")) urls.push_back(arg);
  }
  return urls;
}

std::vector<std::string> process_arguments() {
  // The kernel keeps the command line as NUL-terminated strings, one after the other.
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  // "a\0b\0" yields "a" and "b": the final NUL leaves start at the end, so no empty argument is
  // added. Without a last NUL, find returns npos and the tail is kept whole.
  while (start < all.size()) {
    const auto end = all.find('\0', start);
    args.push_back(all.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // An unreadable or empty file still gives a program name at index 0.
  if (args.empty()) args.emplace_back("qora-vantrel");
  return args;
}

}  // namespace qora::gtk
