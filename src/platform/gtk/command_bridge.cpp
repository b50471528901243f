/*
 * Turns a script message from a web view into a command call and carries the answer back to the
 * page. A GtkCommandReply holds its own references to the WebKit reply and the JavaScript context.
 * It hands them over exactly once, and releases them on the main thread, posting there when
 * answered from another thread. A reply dropped unanswered rejects the call.
 */
#include "platform/gtk/command_bridge.hpp"

#include "platform/gtk/bridge_message.hpp"

namespace qora::gtk {

namespace {

void give_to_page(WebKitScriptMessageReply* reply, JSCContext* context,
                  const std::string& envelope) {
  // A string, not an object: the page parses it, and object key order survives.
  JSCValue* value = jsc_value_new_string(context, envelope.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  // These release the references the constructor took, so this must run once per reply.
  webkit_script_message_reply_unref(reply);
  g_object_unref(context);
}

}  // namespace

GtkCommandReply::GtkCommandReply(std::shared_ptr<MainThread> main,
                                 WebKitScriptMessageReply* reply, JSCContext* context)
    : main_(std::move(main)),
      reply_(webkit_script_message_reply_ref(reply)),
      context_(JSC_CONTEXT(g_object_ref(context))) {}

GtkCommandReply::~GtkCommandReply() {
  if (!answered_) answer(rejected_envelope(kUnansweredCommandText));
}

void GtkCommandReply::resolve(std::string json_text) {
  auto envelope = resolved_envelope(json_text);
  answer(envelope ? std::move(*envelope) : rejected_envelope(envelope.error_text()));
}

void GtkCommandReply::reject(std::string text) { answer(rejected_envelope(text)); }

void GtkCommandReply::answer(std::string envelope) {
  // The first answer wins; later resolve or reject calls, and the destructor after an answer, do
  // nothing.
  if (answered_.exchange(true)) return;
  WebKitScriptMessageReply* reply = reply_;
  JSCContext* context = context_;
  // The fields are cleared so the references belong only to the delivery below.
  reply_ = nullptr;
  context_ = nullptr;
  if (main_->is_current()) {
    give_to_page(reply, context, envelope);
    return;
  }
  // Once the application has ended the references are left: they may only go on the main thread.
  main_->post([reply, context, envelope = std::move(envelope)] {
    give_to_page(reply, context, envelope);
  });
}

void deliver_bridge_message(platform::App& app, const platform::CommandHandler& handler,
                            std::shared_ptr<MainThread> main, const BridgeCaller& caller,
                            std::string_view key, JSCValue* message,
                            WebKitScriptMessageReply* reply) {
  // The reply exists before parsing, so every early return below still answers the page, at the
  // latest when this last reference goes.
  auto answer =
      std::make_shared<GtkCommandReply>(std::move(main), reply, jsc_value_get_context(message));
  char* json = jsc_value_to_json(message, 0);
  auto parsed = parse_bridge_message(json ? json : "", key);
  g_free(json);
  if (!parsed) {
    answer->reject(parsed.error_text());
    return;
  }
  if (!handler) {
    answer->reject(std::string(kUnknownCommandText));
    return;
  }
  handler(app,
          platform::CommandCall{caller.label, caller.url, std::move(parsed->command),
                                std::move(parsed->args)},
          std::move(answer));
}

}  // namespace qora::gtk
