// Writes the seed corpus of the URL fuzzer: each conformance input (followed, when it has one, by
// a newline and its base) in a file of its own.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: url_fuzz_seeds <corpus directory>\n";
    return 2;
  }
  const std::filesystem::path out_dir = argv[1];
  std::filesystem::create_directories(out_dir);
  const std::string data = std::string(QORA_SOURCE_DIR) + "/tests/data/";
  int written = 0;
  const auto write = [&](const std::string& text) {
    std::ofstream(out_dir / ("seed-" + std::to_string(written++)), std::ios::binary) << text;
  };
  for (const char* file : {"wpt-url/urltestdata.json", "url/shell-urltestdata.json"}) {
    for (const auto& c : nlohmann::json::parse(std::ifstream(data + file))) {
      if (!c.is_object()) continue;
      const std::string input = c["input"];
      write(input);
      if (c["base"].is_string()) write(input + "\n" + c["base"].get<std::string>());
    }
  }
  for (const auto& c : nlohmann::json::parse(std::ifstream(data + "wpt-url/toascii.json"))) {
    if (c.is_object()) write("https://" + c["input"].get<std::string>() + "/x");
  }
  std::cout << written << " seeds in " << out_dir << "\n";
  return 0;
}
