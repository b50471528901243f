#pragma once
// Shared pieces of the backend scenarios: each scenario runs the real GTK backend in a process
// of its own (a GtkApplication runs once per process) and prints what it saw as
// "RESULT <json>" lines for the test that launched it.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

#include "platform/gtk/gtk_backend.hpp"
#include "platform/platform.hpp"

namespace qora::scenario {

using namespace qora::platform;
using ojson = nlohmann::ordered_json;

inline constexpr const char* kLauncherScheme = "qora-test-app";
inline constexpr const char* kLocalScheme = "qora-essai";
inline constexpr const char* kDeepLinkScheme = "qora-essai-lien";
inline constexpr const char* kLauncherCsp = "default-src 'self'; script-src 'self'";

struct Page {
  std::string content_type;
  std::string body;
};
using Pages = std::map<std::string, Page, std::less<>>;

// A small configuration of our own: launcher origin qora-test-app://localhost serving `pages`
// (HTML answers carry kLauncherCsp), deep links qora-essai-lien:, a 32 x 32 icon.
AppContext test_context(const std::string& identifier, Pages pages);

// "<scheme>://localhost<path>"
std::string launcher_url(std::string_view path);
std::string local_url(std::string_view path);

// A scheme answer for a page of the "qora-essai" scheme.
SchemeResponse page_response(const Page& page);

void report(const ojson& result);
// Prints the partial result and ends the process when the scenario takes far too long.
void start_watchdog(App& app, ojson& partial);

// GTK toplevel windows of this process (test-side inspection of what the backend built).
std::vector<GtkWindow*> toplevels();
GtkWindow* toplevel_titled(std::string_view title);
WebKitWebView* web_view_in(GtkWindow* window);
bool has_menu_bar(GtkWindow* window);

// Calls `done` on the main loop once `ready` holds, checking every few milliseconds.
void when(std::function<bool()> ready, std::function<void()> done);

// Runs a script that gives JSON text in the page and hands the parsed value to `done`; a script
// that fails gives {"script_error": <message>}.
void evaluate(WebKitWebView* view, const std::string& script, std::function<void(ojson)> done);
// Polls a page condition (a script expression) until it holds.
void when_page(WebKitWebView* view, const std::string& condition, std::function<void()> done);

std::string read_text(const std::filesystem::path& path);

using Scenario = int (*)(const std::string& identifier, const std::vector<std::string>& extra);

int page_scenario(const std::string&, const std::vector<std::string>&);
int bridge_scenario(const std::string&, const std::vector<std::string>&);
int scheme_scenario(const std::string&, const std::vector<std::string>&);
int scheme_after_end_scenario(const std::string&, const std::vector<std::string>&);
int close_scenario(const std::string&, const std::vector<std::string>&);
int navigation_scenario(const std::string&, const std::vector<std::string>&);
int popup_scenario(const std::string&, const std::vector<std::string>&);
int launch_scenario(const std::string&, const std::vector<std::string>&);
int setup_failure_scenario(const std::string&, const std::vector<std::string>&);
int runtime_scenario(const std::string&, const std::vector<std::string>&);
int user_folders_scenario(const std::string&, const std::vector<std::string>&);
int dialogs_scenario(const std::string&, const std::vector<std::string>&);
int menu_scenario(const std::string&, const std::vector<std::string>&);
int notifier_scenario(const std::string&, const std::vector<std::string>&);
int call_scenario(const std::string&, const std::vector<std::string>&);
int downloads_scenario(const std::string&, const std::vector<std::string>&);
int attention_scenario(const std::string&, const std::vector<std::string>&);
int alerts_scenario(const std::string&, const std::vector<std::string>&);

}  // namespace qora::scenario
