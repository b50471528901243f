// Reads arbitrary bytes as the file "desktop-settings.json", through the same loading as a start
// (the bytes lie in a folder of the target's own). The file may be edited by hand or left broken
// by another program; whatever a start makes of it must be saved as a text that the next start
// reads to the same settings, or a restart would change them.
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_check.hpp"
#include "shell/settings.hpp"
#include "shell/settings_reader.hpp"

using qora::fuzz::check;

namespace {

std::filesystem::path config_folder() {
  static const std::filesystem::path folder = qora::fuzz::own_folder("settings");
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = qora::fuzz::as_text(data, size);
  (void)qora::shell::decode_settings(text);

  std::ofstream(config_folder() / qora::shell::kSettingsFileName, std::ios::binary | std::ios::trunc)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
  qora::shell::Settings settings = qora::shell::load_settings(config_folder());
  qora::shell::settle_active(settings);
  const std::string written = qora::shell::serialize_settings(settings);
  const std::optional<qora::shell::Settings> again = qora::shell::decode_settings(written);
  check(again.has_value(), "saved settings that do not read again");
  check(*again == settings, "saved settings that read as other settings");
  return 0;
}
