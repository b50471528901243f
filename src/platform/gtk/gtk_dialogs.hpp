#pragma once
// File choosers and message boxes. The blocking ones are shown by the main loop while the
// calling worker waits for the user's answer; calling them on the main thread would freeze the
// application, so it ends the process instead. ask_file_to_save waits for nobody: the answer
// comes back on the main thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtk/gtk.h>

#include "platform/gtk/main_thread.hpp"
#include "platform/platform.hpp"

namespace qora::gtk {

// The toplevel of a window label, or null (main thread).
using ParentLookup = std::function<GtkWindow*(const std::string& label)>;

class GtkDialogs : public platform::Dialogs {
 public:
  GtkDialogs(std::shared_ptr<MainThread> main, ParentLookup parent);

  std::optional<std::filesystem::path> pick_file_to_open(
      const platform::FileDialogOptions& options) override;
  std::optional<std::filesystem::path> pick_file_to_save(
      const platform::FileDialogOptions& options) override;
  void message(const std::string& title, const std::string& text) override;
  void ask_file_to_save(const platform::FileDialogOptions& options, PathAnswer answer) override;

 private:
  using ChosenPath = std::optional<std::filesystem::path>;
  ChosenPath pick(const platform::FileDialogOptions& options, GtkFileChooserAction action);
  // Main thread: shows the chooser; `done` gets the answer there. Without a parent window the
  // chooser is modal for the whole application when `modal_without_parent` holds.
  void show_chooser(const platform::FileDialogOptions& options, GtkFileChooserAction action,
                    std::function<void(ChosenPath)> done, bool modal_without_parent);
  void refuse_main_thread(const char* what) const;

  static void on_response(GtkNativeDialog* dialog, gint response, gpointer done);
  static void on_message_response(GtkDialog* dialog, gint response, gpointer done);

  std::shared_ptr<MainThread> main_;
  ParentLookup parent_;
};

}  // namespace qora::gtk
