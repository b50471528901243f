/*
 * Shows GTK file choosers and message boxes for callers on other threads, blocking them until the
 * user answers. ask_file_to_save is the exception: it returns at once and calls back later. The
 * blocking calls go through main_->await, which runs the show function on the main thread and
 * waits for its done callback. Each response handler takes back the heap-allocated callback,
 * disconnects itself, releases the dialog and calls the callback once.
 */
#include "platform/gtk/gtk_dialogs.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace qora::gtk {

namespace {

using PathDone = std::function<void(std::optional<std::filesystem::path>)>;
using MessageDone = std::function<void(bool)>;

// GTK 3 matches patterns case-sensitively; "xlsx" must also find "REPORT.XLSX".
std::string any_case_pattern(const std::string& extension) {
  // Letters become both-case brackets and other characters are kept, so "xlsx" gives
  // "*.[xX][lL][sS][xX]" and "mp3" gives "*.[mM][pP]3".
  std::string pattern = "*.";
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

void add_filters(GtkFileChooser* chooser, const std::vector<platform::FileFilter>& filters) {
  for (const auto& wanted : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, wanted.name.c_str());
    for (const auto& extension : wanted.extensions) {
      gtk_file_filter_add_pattern(filter, any_case_pattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

}  // namespace

GtkDialogs::GtkDialogs(std::shared_ptr<MainThread> main, ParentLookup parent)
    : main_(std::move(main)), parent_(std::move(parent)) {}

void GtkDialogs::refuse_main_thread(const char* what) const {
  // It aborts instead of returning, because the answer can only come from the main thread, which
  // would be the one blocked waiting.
  if (!main_->is_current()) return;
  std::fprintf(stderr, "%s called on the main thread: it would wait for itself\n", what);
  std::abort();
}

std::optional<std::filesystem::path> GtkDialogs::pick_file_to_open(
    const platform::FileDialogOptions& options) {
  refuse_main_thread("pick_file_to_open");
  return pick(options, GTK_FILE_CHOOSER_ACTION_OPEN);
}

std::optional<std::filesystem::path> GtkDialogs::pick_file_to_save(
    const platform::FileDialogOptions& options) {
  refuse_main_thread("pick_file_to_save");
  return pick(options, GTK_FILE_CHOOSER_ACTION_SAVE);
}

GtkDialogs::ChosenPath GtkDialogs::pick(const platform::FileDialogOptions& options,
                                        GtkFileChooserAction action) {
  // This blocks the calling thread until on_response hands back the chosen path or no path.
  return main_->await<ChosenPath>(
      [this, options, action](PathDone done) {
        show_chooser(options, action, std::move(done), /*modal_without_parent=*/false);
      },
      std::nullopt);
}

void GtkDialogs::ask_file_to_save(const platform::FileDialogOptions& options, PathAnswer answer) {
  // The answer is moved into the closure, so on_response is the only place that calls it.
  auto show = [this, options, answer = std::move(answer)]() mutable {
    show_chooser(options, GTK_FILE_CHOOSER_ACTION_SAVE, std::move(answer),
                 /*modal_without_parent=*/true);
  };
  // On the main thread the chooser opens at once; from elsewhere it is posted. Either way this
  // returns before the user answers.
  if (main_->is_current()) {
    show();
  } else {
    main_->post(std::move(show));
  }
}

void GtkDialogs::show_chooser(const platform::FileDialogOptions& options,
                              GtkFileChooserAction action, PathDone done,
                              bool modal_without_parent) {
  // A label that names no known window yields no parent. The chooser then opens without one.
  GtkWindow* parent = options.parent_label ? parent_(*options.parent_label) : nullptr;
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(options.title.c_str(), parent, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  // Blocking picks are modal only over a found parent, while ask_file_to_save is always modal.
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), parent != nullptr || modal_without_parent);
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (options.file_name) gtk_file_chooser_set_current_name(chooser, options.file_name->c_str());
  }
  if (options.directory) gtk_file_chooser_set_current_folder(chooser, options.directory->c_str());
  add_filters(chooser, options.filters);
  // The signal carries only a pointer, so the callback lives on the heap until on_response takes
  // it back.
  g_signal_connect(native, "response", G_CALLBACK(on_response), new PathDone(std::move(done)));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void GtkDialogs::on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Ownership is taken at once, so the callback is freed on every path through the handler.
  std::unique_ptr<PathDone> done(static_cast<PathDone*>(data));
  std::optional<std::filesystem::path> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    // An accepted dialog that gives no local filename answers with no path, just like a cancel.
    if (char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = std::filesystem::path(file);
      g_free(file);
    }
  }
  // Disconnecting before release keeps any later response from reaching the freed callback.
  g_signal_handlers_disconnect_by_data(dialog, data);
  g_object_unref(dialog);  // the reference taken when it was made
  (*done)(std::move(chosen));
}

void GtkDialogs::message(const std::string& title, const std::string& text) {
  refuse_main_thread("message");
  // The bool answer is ignored: the wait only holds the caller until the box is closed.
  main_->await<bool>(
      [title, text](MessageDone done) {
        GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                                   GTK_BUTTONS_OK, "%s", text.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
        g_signal_connect(dialog, "response", G_CALLBACK(on_message_response),
                         new MessageDone(std::move(done)));
        gtk_widget_show(dialog);
      },
      false);
}

// Any response, closing the window included, counts as acknowledged.
void GtkDialogs::on_message_response(GtkDialog* dialog, gint, gpointer data) {
  std::unique_ptr<MessageDone> done(static_cast<MessageDone*>(data));
  g_signal_handlers_disconnect_by_data(dialog, data);
  // The dialog is destroyed before the callback wakes the waiting caller.
  gtk_widget_destroy(GTK_WIDGET(dialog));
  (*done)(true);
}

}  // namespace qora::gtk
