#pragma once
// The body of a custom-scheme request as the platform's BodyReader. WebKit gives it as an input
// stream that only the main thread may touch: each piece is read there, asynchronously, while
// the serving thread waits for it, so a body is read only as far as its reader asks.
#include <cstddef>
#include <memory>

#include <gio/gio.h>

#include "platform/gtk/main_thread.hpp"
#include "platform/platform.hpp"

namespace qora::gtk {

class SchemeBodyReader : public platform::BodyReader {
 public:
  // Takes over the caller's reference on `stream`.
  SchemeBodyReader(std::shared_ptr<MainThread> main, GInputStream* stream);
  ~SchemeBodyReader() override;
  SchemeBodyReader(const SchemeBodyReader&) = delete;
  SchemeBodyReader& operator=(const SchemeBodyReader&) = delete;

  // Must not be called on the main thread: it waits for the main loop.
  Result<std::size_t> read(char* into, std::size_t capacity) override;

 private:
  std::shared_ptr<MainThread> main_;
  GInputStream* stream_;
  // The pieces' buffer, reused from one piece to the next (the serving thread only).
  std::shared_ptr<char[]> buffer_;
  std::size_t buffer_size_ = 0;
};

}  // namespace qora::gtk
