#pragma once
// Custom schemes of the shared web context. Each request becomes a platform SchemeRequest and
// goes to its handler on the main thread at once, with its body left unread for the handler to
// read (or refuse) and a responder that may answer later from any thread. The routes live as
// long as the web contexts, which may outlive the application: once it has ended, a request that
// reaches one is refused at once, without its handler or anything else the application owned.
#include <functional>
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "platform/gtk/main_thread.hpp"
#include "platform/platform.hpp"

namespace qora::gtk {

// Who is asking: the label of one of our windows and the URL committed in it ("" when the view
// is none of ours).
struct Requester {
  std::string label;
  std::string url;
};
using RequesterLookup = std::function<Requester(WebKitWebView*)>;

class SchemeServer {
 public:
  SchemeServer(platform::App& app, std::shared_ptr<MainThread> main, RequesterLookup requester);
  ~SchemeServer();
  SchemeServer(const SchemeServer&) = delete;
  SchemeServer& operator=(const SchemeServer&) = delete;

  // Serves the scheme from the handler. Pages on it are secure contexts; `cors` lets pages of
  // other origins fetch from it.
  void serve(WebKitWebContext* context, const std::string& scheme, platform::SchemeHandler handler,
             bool cors);

  // The application has ended: from now on every route refuses what reaches it. Main thread.
  void close();

 private:
  // What the routes reach of the server: nothing once it is closed. Main thread only.
  struct Served {
    SchemeServer* server;
  };
  struct Route {
    std::shared_ptr<Served> served;
    platform::SchemeHandler handler;
  };

  static void on_uri_scheme_request(WebKitURISchemeRequest* request, gpointer data);

  platform::App& app_;
  std::shared_ptr<MainThread> main_;
  RequesterLookup requester_;
  const std::shared_ptr<Served> served_ = std::make_shared<Served>(Served{this});
};

}  // namespace qora::gtk
