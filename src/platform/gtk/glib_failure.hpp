#pragma once
// A desktop call that failed, told in the user's words followed by the desktop's own reason.
#include <string>

#include <glib.h>

#include "util/result.hpp"

namespace qora::gtk {

// "<text> : <reason>." where GLib gave a reason, "<text>." otherwise; frees `failure`.
Status glib_failure(std::string text, GError* failure);

}  // namespace qora::gtk
