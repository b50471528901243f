// Dialogs shown by the main loop for a waiting worker: a message, a save chooser with its
// filters, overwrite confirmation and parent window, an open chooser cancelled. Asked from the
// main thread, a dialog ends the process (it would wait for itself).
#include <atomic>
#include <filesystem>

#include "scenario_support.hpp"

namespace qora::scenario {

namespace {

// Returns the first visible toplevel of the given GType, cast to Dialog, or null when none is
// shown.
template <typename Dialog>
Dialog* find_dialog(GType type) {
  for (GtkWindow* window : toplevels()) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(window, type) && gtk_widget_get_visible(GTK_WIDGET(window))) {
      return reinterpret_cast<Dialog*>(window);
    }
  }
  return nullptr;
}

// g_object_get hands back a copy of the string, which is freed here. A null value becomes an empty
// string.
std::string text_property(gpointer object, const char* name) {
  char* value = nullptr;
  g_object_get(object, name, &value, nullptr);
  std::string text = value ? value : "";
  g_free(value);
  return text;
}

}  // namespace

int dialogs_scenario(const std::string& identifier, const std::vector<std::string>& extra) {
  ojson result;
  // Set by the worker after each dialog returns. The save and open choosers share one type, so the
  // main-loop conditions use this to tell them apart.
  std::atomic<int> step{0};
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  auto builder = qora::gtk::make_app_builder();
  builder->setup([&](App& app) -> Status {
    start_watchdog(app, result);
    auto parent = app.build_window(
        WindowOptions{.label = "parent", .url = launcher_url("/"), .title = "Parent"});
    if (!parent) return parent.error();
    // With the "on-main" argument the message is asked from the main thread. The file's opening
    // comment says this ends the process.
    if (!extra.empty() && extra.front() == "on-main") {
      app.dialogs().message("Interdit", "sur le fil principal");
      return success();
    }
    // The worker blocks on each dialog in turn while the main loop shows them and the conditions
    // below answer them.
    app.spawn([&] {
      app.dialogs().message("Titre du message", "Texte du message");
      result["message_returned"] = true;
      step = 1;
      // The filter, the suggested name and the parent label are checked on the shown chooser at
      // step 1.
      auto saved = app.dialogs().pick_file_to_save(FileDialogOptions{
          .title = "Enregistrer le classeur",
          .directory = folder,
          .file_name = "classeur.xlsx",
          .filters = {{"Classeurs", {"xlsx", "csv"}}},
          .parent_label = "parent"});
      // The chosen path, or "cancelled" when the chooser returns nothing.
      result["saved"] = saved ? saved->string() : "cancelled";
      step = 2;
      auto opened = app.dialogs().pick_file_to_open(FileDialogOptions{.title = "Ouvrir"});
      result["opened"] = opened ? opened->string() : "cancelled";
      step = 3;
    });
    // Answers the message dialog with OK as soon as it is visible.
    when([] { return find_dialog<GtkMessageDialog>(GTK_TYPE_MESSAGE_DIALOG) != nullptr; }, [&] {
      auto* dialog = find_dialog<GtkMessageDialog>(GTK_TYPE_MESSAGE_DIALOG);
      result["message"] = {{"title", gtk_window_get_title(GTK_WINDOW(dialog))},
                           {"text", text_property(dialog, "text")}};
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    });
    // step == 1 makes sure this chooser is the save one, asked after the message returned.
    when([&] { return step == 1 && find_dialog<GtkFileChooserDialog>(GTK_TYPE_FILE_CHOOSER_DIALOG); }, [&] {
      auto* dialog = find_dialog<GtkFileChooserDialog>(GTK_TYPE_FILE_CHOOSER_DIALOG);
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
      // The transient parent's title shows whether parent_label reached GTK.
      GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(dialog));
      // The current name is a new string owned here and freed after it is recorded.
      char* name = gtk_file_chooser_get_current_name(chooser);
      GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
      result["save_dialog"] = {
          {"title", gtk_window_get_title(GTK_WINDOW(dialog))},
          {"overwrite_confirmation", gtk_file_chooser_get_do_overwrite_confirmation(chooser) != 0},
          {"name", name ? name : ""},
          {"filter", filter ? gtk_file_filter_get_name(filter) : ""},
          {"parent", parent ? gtk_window_get_title(parent) : ""}};
      g_free(name);
      gtk_file_chooser_set_current_name(chooser, "choisi.xlsx");
      // As the user would. The chooser checks the name against its folder before it answers,
      // and ignores the button until it has read that folder.
      g_timeout_add(200, [](gpointer) -> gboolean {
        auto* open = find_dialog<GtkFileChooserDialog>(GTK_TYPE_FILE_CHOOSER_DIALOG);
        if (!open) return G_SOURCE_REMOVE;
        gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(open), GTK_RESPONSE_ACCEPT)));
        return G_SOURCE_CONTINUE;
      }, nullptr);
    });
    // step == 2 is the open chooser, which is cancelled, so "opened" should read "cancelled".
    when([&] { return step == 2 && find_dialog<GtkFileChooserDialog>(GTK_TYPE_FILE_CHOOSER_DIALOG); }, [&] {
      auto* dialog = find_dialog<GtkFileChooserDialog>(GTK_TYPE_FILE_CHOOSER_DIALOG);
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    });
    when([&] { return step == 3; }, [&] {
      // The path the save should have returned, for comparison with "saved".
      result["expected_save"] = (folder / "choisi.xlsx").string();
      report(result);
      app.exit(0);
    });
    return success();
  });
  if (auto built = builder->build(test_context(identifier, {})); !built) return 2;
  return builder->run([](App&, const RunEvent&) {});
}

}  // namespace qora::scenario
