#pragma once
// The contents the crash writer saves, numbered: the test rebuilds any of them to compare the
// file on disk with.
#include <cstddef>
#include <string>

#include "shell/settings.hpp"

namespace qora::crash {

// 50 MiB: the size of a large spreadsheet.
inline constexpr std::size_t kDocumentBytes = 50u << 20;

// Version `n` of the document: a first line naming it, then one letter repeated up to the size.
inline std::string document_version(unsigned n) {
  std::string text = "version " + std::to_string(n) + "\n";
  text.resize(kDocumentBytes, static_cast<char>('a' + n % 26));
  return text;
}

// Version `n` of the settings: a few servers and a window whose values name the version.
inline shell::Settings settings_version(unsigned n) {
  shell::Settings settings;
  for (unsigned i = 0; i < 40; ++i) {
    shell::ServerProfile profile;
    profile.url = "https://serveur-" + std::to_string(i) + ".example/";
    profile.label = "Serveur " + std::to_string(i) + " version " + std::to_string(n);
    profile.last_opened = n;
    settings.servers.push_back(std::move(profile));
  }
  settings.active = settings.servers.front().url;
  settings.window.width = 900.0 + n % 1000;
  settings.window.zoom = n % 2 ? 1.25 : 1.0;
  return settings;
}

}  // namespace qora::crash
