#pragma once
// Answers one custom-scheme request, once, from any thread. WebKit objects are only touched on
// the main thread; an answer given elsewhere travels there. A responder dropped without an
// answer answers 500, so that no page waits for ever. The request is held weakly: an answer to a
// request the page has dropped meanwhile is given up, its body never read and its file closed.
#include <atomic>
#include <memory>

#include <webkit2/webkit2.h>

#include "platform/gtk/main_thread.hpp"
#include "platform/platform.hpp"

namespace qora::gtk {

// The body of an answer as the stream WebKit reads at its own pace: an opened file is read from
// its descriptor (not its path), exactly the announced length, and a file that ends before it
// fails the stream; bytes in memory move into the stream, never copied. Sets
// `length` to the body's length; nullptr when the descriptor cannot be copied.
GInputStream* response_body_stream(platform::SchemeResponse& response, gint64& length);

class GtkSchemeResponder : public platform::SchemeResponder {
 public:
  // Takes its own reference on the request.
  GtkSchemeResponder(std::shared_ptr<MainThread> main, WebKitURISchemeRequest* request);
  ~GtkSchemeResponder() override;
  GtkSchemeResponder(const GtkSchemeResponder&) = delete;
  GtkSchemeResponder& operator=(const GtkSchemeResponder&) = delete;

  void respond(platform::SchemeResponse response) override;

 private:
  std::shared_ptr<MainThread> main_;
  // Shared with an answer on its way to the main thread.
  std::shared_ptr<GWeakRef> request_;
  std::atomic<bool> answered_{false};
};

}  // namespace qora::gtk
