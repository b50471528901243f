// Window life cycle: a prevented close keeps the window, an allowed one destroys it, destroy()
// asks no one, a hidden window keeps the application running, and the last window gone ends it.
#include <atomic>

#include "scenario_support.hpp"

namespace qora::scenario {

namespace {

// One blank page shared by all three windows.
const char* const kBlank = R"HTML(<!doctype html><html><body>fenêtre</body></html>)HTML";

// Appends the event names to the given array. The array is captured by reference, so it must
// outlive the window; here both arrays are locals of close_scenario.
WindowEventHandler recorder(ojson& into) {
  return [&into](WindowEvent& event) {
    if (std::holds_alternative<CloseRequested>(event)) into.push_back("close_requested");
    if (std::holds_alternative<Destroyed>(event)) into.push_back("destroyed");
  };
}

}  // namespace

int close_scenario(const std::string& identifier, const std::vector<std::string>&) {
  ojson result;
  ojson guarded = ojson::array();
  ojson disposable = ojson::array();
  bool allow_close = false;
  // Atomic because the worker sets it while main-loop conditions read it.
  std::atomic<bool> destroyed_from_worker{false};
  auto builder = qora::gtk::make_app_builder();
  builder->setup([&](App& app) -> Status {
    start_watchdog(app, result);
    const std::string url = launcher_url("/blank.html");
    auto garde = app.build_window(WindowOptions{.label = "garde", .url = url, .title = "Garde"});
    auto jetable = app.build_window(WindowOptions{.label = "jetable", .url = url, .title = "Jetable"});
    // Hidden window: once the others are gone it is the only one left, and the application must
    // keep running.
    auto autre = app.build_window(
        WindowOptions{.label = "autre", .url = url, .title = "Autre", .visible = false});
    if (!garde || !jetable || !autre) return error("fenêtres non construites");
    // A second window with an existing label; records "built" or the error text.
    auto twice = app.build_window(WindowOptions{.label = "garde", .url = url, .title = "Double"});
    result["duplicate_label"] = twice ? "built" : twice.error_text();
    (*garde)->on_event(recorder(guarded));
    (*garde)->on_event([&](WindowEvent& event) {
      // Registered after the recorder, which has already logged the request before it is
      // prevented. It prevents closing only while allow_close is false.
      if (auto* close = std::get_if<CloseRequested>(&event); close && !allow_close) close->prevent();
    });
    (*jetable)->on_event(recorder(disposable));

    // Closes the window as the window manager would, which raises CloseRequested.
    gtk_window_close(toplevel_titled("Garde"));
    // One logged event means the prevented close has been seen: the window must still be known to
    // the app and shown.
    when([&] { return guarded.size() == 1; }, [&] {
      result["kept_after_prevented_close"] = app.window("garde") != nullptr &&
                                             toplevel_titled("Garde") != nullptr;
      allow_close = true;
      // Allowed this time, so the array should reach close_requested, close_requested, destroyed,
      // which is 3 entries.
      gtk_window_close(toplevel_titled("Garde"));
    });
    when([&] { return guarded.size() == 3; }, [&] {
      result["garde_after_close"] = app.window("garde") == nullptr;
      auto jetable = app.window("jetable");
      // Runs destroy from a worker thread. jetable is copied in so the handle can still be used
      // after the window is gone, to check what show reports.
      app.spawn([&app, &result, &destroyed_from_worker, jetable] {
        result["destroy_from_worker"] = jetable->destroy().ok();
        result["jetable_after_destroy"] = app.window("jetable") == nullptr;
        result["show_after_destroy"] = jetable->show().error_text();
        destroyed_from_worker = true;
      });
    });
    // Waits for the worker to finish before listing what is left.
    when([&] { return destroyed_from_worker.load(); }, [&] {
      ojson labels = ojson::array();
      for (const auto& window : app.windows()) labels.push_back(window->label());
      result["windows_left"] = labels;
      result["autre_visible"] = *app.window("autre")->is_visible();
      // Only a hidden window is left; the application keeps running while the loop turns.
      app.start_timer(std::chrono::milliseconds(200), [&] {
        // Both event arrays are reported, which shows whether destroy raised a close request for
        // "jetable".
        result["events"] = {{"garde", guarded}, {"jetable", disposable}};
        report(result);
        // The last window goes: the application ends by itself.
        (void)app.window("autre")->destroy();
      });
    });
    return success();
  });
  Pages pages{{"/blank.html", {"text/html; charset=utf-8", kBlank}}};
  if (auto built = builder->build(test_context(identifier, pages)); !built) return 2;
  return builder->run([](App&, const RunEvent&) {});
}

}  // namespace qora::scenario
