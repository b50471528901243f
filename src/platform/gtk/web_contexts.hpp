#pragma once
// The two web contexts of the application. The platform windows ("main", "local", pop-ups) keep
// their website data on disk, as a browser does, so that a user signed in to the platform stays
// signed in across restarts: the application puts data and the cookie store (SQLite) under
// $XDG_DATA_HOME/<identifier>/, caches under $XDG_CACHE_HOME/<identifier>/. The launcher needs
// none of it and lives in a context of its own that keeps nothing; WebKit never lets two contexts
// share a web process, so the launcher's page never runs beside a platform page. Main thread only.
#include <filesystem>
#include <string_view>

#include <webkit2/webkit2.h>

namespace qora::gtk {

class WebContexts {
 public:
  WebContexts() = default;
  ~WebContexts();
  WebContexts(const WebContexts&) = delete;
  WebContexts& operator=(const WebContexts&) = delete;

  // Makes both contexts, the platform windows' data kept in `data_dir` (the cookie store
  // included) and their caches in `cache_dir`.
  void create(const std::filesystem::path& data_dir, const std::filesystem::path& cache_dir);
  // Drops the application's references (once no web view is left).
  void release();

  WebKitWebContext* platform() const { return platform_; }
  WebKitWebContext* launcher() const { return launcher_; }
  // The context of the window with this label: the launcher's for "settings".
  WebKitWebContext* for_window(std::string_view label) const;

 private:
  WebKitWebContext* platform_ = nullptr;
  WebKitWebContext* launcher_ = nullptr;
};

}  // namespace qora::gtk
