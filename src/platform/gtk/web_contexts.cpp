/*
 * Builds the application's two WebKit contexts once and hands them out by window label. The
 * platform context gets a website data manager rooted at the given data and cache folders, with a
 * SQLite cookie file in the data folder; the launcher context is ephemeral. Both accessors give
 * null until create has run, and release drops both references, which the destructor repeats.
 */
#include "platform/gtk/web_contexts.hpp"

#include "platform/gtk/startup_timeline.hpp"

namespace qora::gtk {

namespace {

constexpr std::string_view kLauncherLabel = "settings";
constexpr const char* kCookieFile = "cookies.sqlite";

// A context whose website data (cookies included) outlives the process.
WebKitWebContext* persistent_context(const std::filesystem::path& data_dir,
                                     const std::filesystem::path& cache_dir) {
  // Cookies are sign-in secrets: the folder is the user's alone.
  g_mkdir_with_parents(data_dir.c_str(), 0700);
  // The manager is given both base folders before any context exists, so every kind of website
  // data lands under them.
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                      "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(manager);
  // With data_dir "/d", the cookie store is "/d/cookies.sqlite", in the folder just made with mode
  // 0700.
  webkit_cookie_manager_set_persistent_storage(cookies, (data_dir / kCookieFile).c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);  // the context keeps it
  return context;
}

}  // namespace

WebContexts::~WebContexts() { release(); }

void WebContexts::create(const std::filesystem::path& data_dir,
                         const std::filesystem::path& cache_dir) {
  // A second call keeps the contexts and folders of the first one.
  if (platform_) return;
  platform_ = persistent_context(data_dir, cache_dir);
  launcher_ = webkit_web_context_new_ephemeral();
  // WebKit announces each web process it is about to start.
  g_signal_connect(platform_, "initialize-web-extensions",
                   G_CALLBACK(+[](WebKitWebContext*, gpointer) { mark_startup("web-process", "platform"); }),
                   nullptr);
  // Each context announces its own web processes under its own subject, so the timeline tells the
  // launcher's apart.
  g_signal_connect(launcher_, "initialize-web-extensions",
                   G_CALLBACK(+[](WebKitWebContext*, gpointer) { mark_startup("web-process", "launcher"); }),
                   nullptr);
}

void WebContexts::release() {
  // g_clear_object unrefs and nulls the pointer, so releasing twice, or destroying after release,
  // does nothing more.
  g_clear_object(&platform_);
  g_clear_object(&launcher_);
}

WebKitWebContext* WebContexts::for_window(std::string_view label) const {
  // Only "settings" gets the launcher; every other label, the empty one included, gets the
  // platform context.
  return label == kLauncherLabel ? launcher_ : platform_;
}

}  // namespace qora::gtk
