#include "platform/gtk/scheme_server.hpp"

#include <libsoup/soup.h>

#include "platform/gtk/scheme_responder.hpp"

namespace qora::gtk {

struct SchemeServer::PendingRequest {
  Route* route;
  platform::SchemeRequest request;
  platform::SchemeResponderPtr responder;
  GOutputStream* body = nullptr;
};

SchemeServer::SchemeServer(platform::App& app, std::shared_ptr<MainThread> main,
                           RequesterLookup requester)
    : app_(app), main_(std::move(main)), requester_(std::move(requester)) {}

void SchemeServer::serve(WebKitWebContext* context, const std::string& scheme,
                         platform::SchemeHandler handler, bool cors) {
  // The route lives as long as the web context, which is the process's.
  auto* route = new Route{this, std::move(handler)};
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_uri_scheme_request, route,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  if (cors) webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void SchemeServer::on_uri_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* route = static_cast<Route*>(data);
  SchemeServer& server = *route->server;
  auto pending = std::make_unique<PendingRequest>();
  pending->route = route;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  pending->request.method = method ? method : "GET";
  pending->request.uri = webkit_uri_scheme_request_get_uri(request);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer into) {
          static_cast<platform::Headers*>(into)->emplace_back(name, value);
        },
        &pending->request.headers);
  }
  const Requester requester = server.requester_(webkit_uri_scheme_request_get_web_view(request));
  pending->request.webview_label = requester.label;
  pending->request.webview_url = requester.url;
  pending->responder = std::make_shared<GtkSchemeResponder>(server.main_, request);

  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!body) {
    server.hand_over(std::move(pending));
    return;
  }
  // The body is read by the main loop piece by piece, never in one blocking call.
  pending->body = g_memory_output_stream_new_resizable();
  GOutputStream* sink = pending->body;
  g_output_stream_splice_async(
      sink, body,
      static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                            G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
      G_PRIORITY_DEFAULT, nullptr, on_body_read, pending.release());
  g_object_unref(body);
}

void SchemeServer::on_body_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingRequest> pending(static_cast<PendingRequest*>(data));
  GError* failure = nullptr;
  const gssize read = g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, &failure);
  if (read < 0) {
    g_error_free(failure);
    g_object_unref(pending->body);
    pending->responder->respond(platform::SchemeResponse{.status = 400});
    return;
  }
  auto* memory = G_MEMORY_OUTPUT_STREAM(pending->body);
  const auto* bytes = static_cast<const char*>(g_memory_output_stream_get_data(memory));
  pending->request.body.assign(bytes ? bytes : "", g_memory_output_stream_get_data_size(memory));
  g_object_unref(pending->body);
  pending->body = nullptr;
  pending->route->server->hand_over(std::move(pending));
}

void SchemeServer::hand_over(std::unique_ptr<PendingRequest> pending) {
  pending->route->handler(app_, std::move(pending->request), std::move(pending->responder));
}

}  // namespace qora::gtk
