/*
 * Registers custom URI schemes on a web context and turns each WebKit request into a platform
 * request handed to the scheme's handler. Each registered Route carries served_, whose server
 * pointer close() clears, so requests that arrive afterwards are failed at once without touching
 * the server. The request body becomes a reader that pulls pieces on demand. The answer goes
 * through a responder that may be used from any thread.
 */
#include "platform/gtk/scheme_server.hpp"

#include <libsoup/soup.h>

#include "platform/gtk/scheme_body_reader.hpp"
#include "platform/gtk/scheme_responder.hpp"

namespace qora::gtk {

SchemeServer::SchemeServer(platform::App& app, std::shared_ptr<MainThread> main,
                           RequesterLookup requester)
    : app_(app), main_(std::move(main)), requester_(std::move(requester)) {}

SchemeServer::~SchemeServer() { close(); }

void SchemeServer::close() { served_->server = nullptr; }

void SchemeServer::serve(WebKitWebContext* context, const std::string& scheme,
                         platform::SchemeHandler handler, bool cors) {
  // The route goes with the web context.
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), on_uri_scheme_request, new Route{served_, std::move(handler)},
      [](gpointer route) { delete static_cast<Route*>(route); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  if (cors) webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void SchemeServer::on_uri_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* route = static_cast<Route*>(data);
  if (!route->served->server) {
    GError* ended = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED, "application ended");
    webkit_uri_scheme_request_finish_error(request, ended);
    g_error_free(ended);
    return;
  }
  SchemeServer& server = *route->served->server;
  platform::SchemeRequest scheme_request;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // A request with no method reads as GET.
  scheme_request.method = method ? method : "GET";
  scheme_request.uri = webkit_uri_scheme_request_get_uri(request);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer into) {
          static_cast<platform::Headers*>(into)->emplace_back(name, value);
        },
        &scheme_request.headers);
  }
  // The requester lookup gives the label and URL of the web view that made the request.
  const Requester requester = server.requester_(webkit_uri_scheme_request_get_web_view(request));
  scheme_request.webview_label = requester.label;
  scheme_request.webview_url = requester.url;
  // The body stays where WebKit holds it until the handler asks for it, piece by piece.
  if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
    scheme_request.body = std::make_shared<SchemeBodyReader>(server.main_, body);
  }
  // The responder holds the request weakly; if the handler drops it unanswered, it answers 500.
  auto responder = std::make_shared<GtkSchemeResponder>(server.main_, request);
  route->handler(server.app_, std::move(scheme_request), std::move(responder));
}

}  // namespace qora::gtk
