#pragma once
// The desktop's default application for a MIME type, through GIO: it writes the user's
// mimeapps.list, which every desktop following the XDG rules reads.
#include <string>

#include "platform/platform.hpp"

namespace qora::gtk {

class GtkDefaultApps : public platform::DefaultApps {
 public:
  // The application's identifier, before any call: its installed desktop entry is
  // "<identifier>.desktop", the name the desktop expects for an application of that id.
  void set_identifier(const std::string& identifier) { desktop_id_ = identifier + ".desktop"; }

  bool is_installed() override;
  Status set_default_for_type(const std::string& mime_type) override;

 private:
  std::string desktop_id_;
};

}  // namespace qora::gtk
