#pragma once
// Hands a URI to the desktop's default application for it. No shell is involved: the URI is
// one argument of the launched program, whatever it contains.
#include "platform/platform.hpp"

namespace qora::gtk {

class GtkOpener : public platform::Opener {
 public:
  Status open_uri(const std::string& uri) override;
};

}  // namespace qora::gtk
