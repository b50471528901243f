#pragma once
// The native end of window.__QORA__.invoke: a script message from one web view becomes a
// CommandCall for the application, and the answer goes back as a JSON envelope string.
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "platform/gtk/main_thread.hpp"
#include "platform/platform.hpp"

namespace qora::gtk {

// Answers one call once, from any thread; the page gets the envelope on the main thread. An
// unanswered call is rejected when its last reference goes.
class GtkCommandReply : public platform::CommandReply {
 public:
  // Takes its own references on the reply and the context.
  GtkCommandReply(std::shared_ptr<MainThread> main, WebKitScriptMessageReply* reply,
                  JSCContext* context);
  ~GtkCommandReply() override;
  GtkCommandReply(const GtkCommandReply&) = delete;
  GtkCommandReply& operator=(const GtkCommandReply&) = delete;

  void resolve(std::string json_text) override;
  void reject(std::string text) override;

 private:
  void answer(std::string envelope);

  std::shared_ptr<MainThread> main_;
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> answered_{false};
};

// Who sent the message, as the window knows it: its label (bound when the handler was
// connected) and the URL committed in its view.
struct BridgeCaller {
  std::string label;
  std::string url;
};

// Hands one posted message to the command handler, or rejects it. Every frame of the page can
// post to the handler, but only the window's top page was given `key`: a message without it
// never reaches the handler, since the caller it names would not be the one that posted it.
void deliver_bridge_message(platform::App& app, const platform::CommandHandler& handler,
                            std::shared_ptr<MainThread> main, const BridgeCaller& caller,
                            std::string_view key, JSCValue* message,
                            WebKitScriptMessageReply* reply);

}  // namespace qora::gtk
