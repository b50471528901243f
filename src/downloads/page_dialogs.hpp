#pragma once
// The dialogs that the pages of the shell windows raise: the save dialogs of their downloads and
// the print dialogs. A page must never keep the user from leaving it, however often it asks: at
// most one save dialog is up at a time (a download asked for meanwhile is cancelled), and once
// the user has cancelled a save or print dialog of a window's page, that window's pages raise
// none for a few seconds, time to reach the window's close button or the menu. Main thread only.
#include <chrono>
#include <map>
#include <string>

#include "platform/platform.hpp"

namespace qora::downloads {

inline constexpr std::chrono::seconds kQuietAfterCancel{5};

class PageDialogs {
 public:
  // Whether a page of the window may raise a save dialog now, and one may be raised at all.
  bool may_ask_where_to_save(const std::string& label) const;
  // Whether a page of the window may raise a print dialog now.
  bool may_ask_to_print(const std::string& label) const;

  void save_dialog_shown() { save_dialog_up_ = true; }
  void save_dialog_closed() { save_dialog_up_ = false; }
  // The user cancelled a dialog of the window's page: its pages raise none for a while.
  void cancelled(platform::App& app, const std::string& label);

 private:
  bool quiet(const std::string& label) const { return quiet_.contains(label); }

  bool save_dialog_up_ = false;
  // The windows whose pages raise no dialog, with the timer that ends their quiet.
  std::map<std::string, platform::TimerId> quiet_;
};

// A print request of a page of the window: refused while the window is quiet; a print dialog
// that the user cancels makes it quiet.
void on_print(platform::App& app, PageDialogs& dialogs, const std::string& label,
              platform::PrintEvent& event);

}  // namespace qora::downloads
