// The async runtime and the main loop: work handed to the main thread, timers, window calls
// from workers, the application's folders, and an exit while a worker waits for the main loop.
#include <atomic>
#include <chrono>
#include <ctime>
#include <future>
#include <mutex>
#include <thread>

#include "scenario_support.hpp"

namespace qora::scenario {

namespace {

const char* const kPage = R"HTML(<!doctype html><html><head><title>départ</title></head><body></body></html>)HTML";

bool has_file_chooser() {
  for (GtkWindow* window : toplevels()) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(window)) return true;
  }
  return false;
}

}  // namespace

int runtime_scenario(const std::string& identifier, const std::vector<std::string>&) {
  ojson result;
  ojson order = ojson::array();
  ojson fired = ojson::array();
  ojson titles = ojson::array();
  std::mutex mutex;  // guards `result` while workers write into it
  std::atomic<bool> worker_done{false};
  std::atomic<bool> page_loaded{false};
  // The new title can reach the main thread before the worker that asked for it writes its answer.
  std::atomic<bool> eval_answered{false};
  std::atomic<bool> waiting_dialog_returned{false};
  std::thread::id main_thread = std::this_thread::get_id();
  auto builder = qora::gtk::make_app_builder();
  builder->setup([&](App& app) -> Status {
    start_watchdog(app, result);
    // The application lives while a window exists; the worker's window comes later.
    auto first = app.build_window(WindowOptions{.label = "premiere", .url = launcher_url("/page.html"),
                                                .title = "Première", .visible = false});
    if (!first) return first.error();
    // From the main thread, queued work runs after the current callback.
    order.push_back("before");
    app.run_on_main([&] { order.push_back("queued"); });
    order.push_back("after");

    app.start_timer(std::chrono::milliseconds(30), [&] { fired.push_back("a"); });
    app.start_timer(std::chrono::milliseconds(10), [&] { fired.push_back("b"); });
    const TimerId cancelled = app.start_timer(std::chrono::milliseconds(20), [&] { fired.push_back("cancelled"); });
    const TimerId cancelled_elsewhere =
        app.start_timer(std::chrono::milliseconds(20), [&] { fired.push_back("cancelled elsewhere"); });
    app.cancel_timer(cancelled);
    // A timer fires only from the main loop: the main thread stays here until a worker has
    // cancelled the second one, which therefore cannot fall due before, however late the worker
    // starts on a busy machine. Had the cancel no effect, the timer would fire, overdue, as soon
    // as the loop turns.
    auto cancelled_by_worker = std::make_shared<std::promise<void>>();
    app.spawn([&app, cancelled_by_worker, cancelled_elsewhere] {
      app.cancel_timer(cancelled_elsewhere);
      cancelled_by_worker->set_value();
    });
    result["cancelled_by_worker"] = cancelled_by_worker->get_future().wait_for(
                                        std::chrono::seconds(30)) == std::future_status::ready;

    auto config = app.config_dir();
    result["config_dir"] = config ? config->string() : config.error_text();
    result["resource_dir"] = app.resource_dir().string();
    result["clock_skew"] = app.unix_time_now() - static_cast<std::int64_t>(std::time(nullptr));

    app.spawn([&] {
      app.run_on_main([&] {
        std::lock_guard lock(mutex);
        result["run_on_main_on_main_thread"] = std::this_thread::get_id() == main_thread;
      });
      auto built = app.build_window(WindowOptions{
          .label = "travail",
          .url = launcher_url("/page.html"),
          .title = "Travail",
          .on_page_load = [&](const std::string&, PageLoad load) {
            if (load == PageLoad::Finished) page_loaded = true;
          },
          .on_title_changed = [&](const std::string& label, const std::string& title) {
            titles.push_back(label + ": " + title);
          }});
      if (!built) return;
      WindowPtr window = *built;
      ojson seen;
      seen["url"] = *window->url();
      seen["set_title"] = window->set_title("Travail renommé").ok();
      seen["zoom"] = window->set_zoom(1.5).ok();
      seen["hidden"] = window->hide().ok() && !*window->is_visible();
      seen["shown"] = window->show().ok() && *window->is_visible();
      seen["attention"] = app.window("premiere")->request_attention(AttentionKind::Critical).ok();
      seen["opener"] = app.opener().open_uri("qora-personne:rien").ok();
      std::lock_guard lock(mutex);
      result["from_worker"] = seen;
      worker_done = true;
    });
    // Once the page is in, a worker changes its title through a script.
    when([&] { return page_loaded.load(); }, [&] {
      app.spawn([&] {
        const bool handed = app.window("travail")->eval("document.title = 'changé par eval'").ok();
        std::lock_guard lock(mutex);
        result["eval_from_worker"] = handed;
        eval_answered = true;
      });
    });

    when([&] {
           return worker_done && eval_answered && fired.size() >= 2 && !titles.empty() &&
                  titles.back() == "travail: changé par eval";
         },
         [&] {
           GtkWindow* shown = toplevel_titled("Travail renommé");
           std::lock_guard lock(mutex);
           result["order"] = order;
           result["fired"] = fired;
           result["titles"] = titles;
           result["title_set"] = shown != nullptr;
           result["zoom_level"] = shown ? webkit_web_view_get_zoom_level(web_view_in(shown)) : 0;
           result["urgent"] = gtk_window_get_urgency_hint(toplevel_titled("Première")) != 0;
           report(result);
           // A worker waits for a dialog nobody answers; ending the application wakes it up.
           app.spawn([&] {
             auto picked = app.dialogs().pick_file_to_open(FileDialogOptions{.title = "Jamais"});
             waiting_dialog_returned = !picked.has_value();
           });
           when(has_file_chooser, [&] { app.spawn([&] { app.exit(7); }); });
         });
    return success();
  });
  Pages pages{{"/page.html", {"text/html; charset=utf-8", kPage}}};
  if (auto built = builder->build(test_context(identifier, pages)); !built) return 2;
  const int code = builder->run([](App&, const RunEvent&) {});
  report({{"after_run", {{"code", code}, {"waiting_dialog_returned", waiting_dialog_returned.load()}}}});
  return code;
}

}  // namespace qora::scenario
