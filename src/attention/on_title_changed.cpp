#include "attention/on_title_changed.hpp"

#include "attention/attention.hpp"
#include "attention/title_reading.hpp"
#include "module/flavour.hpp"
#include "util/text.hpp"

namespace qora::attention {
namespace {

struct Previous {
  std::int64_t unread = 0;
  bool in_call = false;
};

Previous store(platform::App& app, const TitleReading& reading) {
  auto attention = app.state<Attention>();
  if (!attention) return {};
  Previous previous;
  previous.unread = attention->unread.exchange(reading.unread);
  previous.in_call = attention->in_call.exchange(reading.in_call);
  return previous;
}

// Only a window the user is not looking at calls for attention.
void call_user_to_background_window(platform::App& app, platform::Window& window,
                                    const TitleReading& reading, const Previous& previous) {
  const Result<bool> focused = window.is_focused();
  if (!focused || *focused) return;
  if (reading.in_call && !previous.in_call) {
    (void)window.request_attention(platform::AttentionKind::Critical);
    app.notifier().notify(std::string(kCallNotification), std::string(kCallTitle),
                          call_body(reading.detail));
  } else if (reading.unread > previous.unread) {
    (void)window.request_attention(platform::AttentionKind::Informational);
    app.notifier().notify(std::string(kUnreadNotification), std::string(kUnreadTitle),
                          unread_body(count_increase(previous.unread, reading.unread),
                                      reading.unread));
  }
}

}  // namespace

std::string call_body(const std::string& detail) {
  std::string body = detail.empty() ? std::string(kCallBodyWithoutDetail) : detail;
  body += '\n';
  body += kCallBodyEnd;
  return body;
}

std::string unread_body(std::int64_t increase, std::int64_t total) {
  return std::to_string(increase) +
         " nouvel(s) \u00e9l\u00e9ment(s) : messages Parlo Meet ou notifications (" +
         std::to_string(total) + " non lu(s) au total).";
}

std::string window_title(std::string_view page_title, std::string_view product_name) {
  const std::string_view trimmed = trim_white_space(page_title);
  if (trimmed.empty()) return std::string(product_name);
  if (trimmed.find(product_name) != std::string_view::npos) return std::string(trimmed);
  return std::string(trimmed) + " \u2014 " + std::string(product_name);
}

void on_title_changed(platform::App& app, const std::string& label, const std::string& title) {
  const TitleReading reading = read_title(title);
  const Previous previous = store(app, reading);
  app.notifier().set_badge(reading.unread > 0 ? std::optional<std::int64_t>(reading.unread)
                                              : std::nullopt);
  const platform::WindowPtr window = app.window(label);
  if (!window) return;
  call_user_to_background_window(app, *window, reading, previous);
  (void)window->set_title(window_title(title, module::FLAVOUR.name));
}

}  // namespace qora::attention
