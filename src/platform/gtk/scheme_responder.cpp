#include "platform/gtk/scheme_responder.hpp"

#include <fcntl.h>

#include <string>
#include <utility>

#include <libsoup/soup.h>

#include "platform/gtk/file_slice_stream.hpp"

namespace qora::gtk {

GInputStream* response_body_stream(platform::SchemeResponse& response, gint64& length) {
  if (response.file_body) {
    length = static_cast<gint64>(response.file_body->length);
    // A copy of the descriptor, which the stream closes: the very file opened, never its path,
    // and exactly the length announced, whatever another program does to the file meanwhile.
    const int copy = ::fcntl(response.file_body->file->fd(), F_DUPFD_CLOEXEC, 0);
    return copy >= 0 ? file_slice_stream_new(copy, response.file_body->length) : nullptr;
  }
  auto* owned = new std::string(std::move(response.body));
  length = static_cast<gint64>(owned->size());
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer text) { delete static_cast<std::string*>(text); },
      owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  return stream;
}

namespace {

// WebKit holds a request for as long as its page waits for the answer, and lets it go when the
// page drops it (a cancelled fetch, a page or window that went away). A request it let go before
// the answer came is never finished: WebKit would read the whole body of the answer for nobody,
// holding its file open and the main loop busy until the end. Its answer goes here, its file
// closed with it.
void finish(const std::shared_ptr<GWeakRef>& held, platform::SchemeResponse response) {
  auto* request = static_cast<WebKitURISchemeRequest*>(g_weak_ref_get(held.get()));
  if (!request) return;
  gint64 length = 0;
  GInputStream* stream = response_body_stream(response, length);
  if (!stream) {
    response = platform::SchemeResponse{.status = 500};
    stream = response_body_stream(response, length);
  }
  WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, length);
  // WebKit has no use for a status outside the HTTP range; such an answer is a fault of ours.
  const bool valid_status = response.status >= 100 && response.status <= 599;
  webkit_uri_scheme_response_set_status(answer, valid_status ? response.status : 500, nullptr);
  if (!response.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(answer, response.content_type.c_str());
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  // Once explicit headers are given WebKit reads the type from them alone; without this header a
  // "nosniff" answer would leave the page's style sheets and scripts refused.
  if (!response.content_type.empty() && !soup_message_headers_get_one(headers, "Content-Type")) {
    soup_message_headers_replace(headers, "Content-Type", response.content_type.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
  g_object_unref(stream);
  g_object_unref(request);
}

}  // namespace

GtkSchemeResponder::GtkSchemeResponder(std::shared_ptr<MainThread> main,
                                       WebKitURISchemeRequest* request)
    : main_(std::move(main)), request_(new GWeakRef, [](GWeakRef* held) {
        g_weak_ref_clear(held);
        delete held;
      }) {
  g_weak_ref_init(request_.get(), request);
}

GtkSchemeResponder::~GtkSchemeResponder() {
  if (!answered_) respond(platform::SchemeResponse{.status = 500});
}

void GtkSchemeResponder::respond(platform::SchemeResponse response) {
  if (answered_.exchange(true)) return;
  // Once the application has ended the answer is dropped: WebKit's objects are only touched by a
  // main loop that still runs.
  if (main_->is_current()) {
    if (!main_->closed()) finish(request_, std::move(response));
    return;
  }
  main_->post([request = request_, response = std::move(response)]() mutable {
    finish(request, std::move(response));
  });
}

}  // namespace qora::gtk
