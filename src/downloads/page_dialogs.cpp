/*
 * Decides whether pages may raise dialogs. A cancel puts the window's label in a map until its
 * timer erases it, and both checks refuse while the label is there.
 */
#include "downloads/page_dialogs.hpp"

namespace qora::downloads {

bool PageDialogs::may_ask_where_to_save(const std::string& label) const {
  return !save_dialog_up_ && !quiet(label);
}

bool PageDialogs::may_ask_to_print(const std::string& label) const { return !quiet(label); }

void PageDialogs::cancelled(platform::App& app, const std::string& label) {
  if (auto it = quiet_.find(label); it != quiet_.end()) app.cancel_timer(it->second);
  // A repeated cancel first cancels the pending timer, so the quiet runs from the latest cancel.
  quiet_[label] = app.start_timer(kQuietAfterCancel, [this, label] { quiet_.erase(label); });
}

void on_print(platform::App& app, PageDialogs& dialogs, const std::string& label,
              platform::PrintEvent& event) {
  if (auto* request = std::get_if<platform::PrintRequested>(&event)) {
    if (!dialogs.may_ask_to_print(label)) request->refuse();
  } else if (std::get<platform::PrintDialogClosed>(event).cancelled) {
    dialogs.cancelled(app, label);
  }
}

}  // namespace qora::downloads
