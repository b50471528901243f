#include "platform/gtk/scheme_body_reader.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace qora::gtk {

namespace {

// Large enough that a 300 MiB body takes a few hundred trips to the main loop, small enough
// that the main loop is never held up by one of them.
constexpr std::size_t kPiece = 1 << 20;

using PieceDone = std::function<void(Result<std::size_t>)>;

// What one asynchronous read needs until it ends: a share of the reader's buffer, so that a read
// still under way when the application ends never writes into memory that is gone.
struct PieceRead {
  std::shared_ptr<char[]> buffer;
  PieceDone done;
};

void on_piece_read(GObject* source, GAsyncResult* result, gpointer data) {
  PieceDone done;
  {
    // The read's share of the buffer goes before its reader hears back, so that the reader finds
    // the buffer its own again for the next piece.
    std::unique_ptr<PieceRead> piece(static_cast<PieceRead*>(data));
    done = std::move(piece->done);
  }
  GError* failure = nullptr;
  const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &failure);
  if (got < 0) {
    std::string text = failure ? failure->message : "lecture impossible";
    if (failure) g_error_free(failure);
    done(error("Corps de requête illisible : " + text));
    return;
  }
  done(static_cast<std::size_t>(got));
}

}  // namespace

SchemeBodyReader::SchemeBodyReader(std::shared_ptr<MainThread> main, GInputStream* stream)
    : main_(std::move(main)), stream_(stream) {}

SchemeBodyReader::~SchemeBodyReader() {
  GInputStream* stream = stream_;
  if (main_->is_current()) {
    g_object_unref(stream);
    return;
  }
  // Once the application has ended the stream is left as it is: WebKit's objects are dropped on
  // the main thread only.
  main_->post([stream] { g_object_unref(stream); });
}

Result<std::size_t> SchemeBodyReader::read(char* into, std::size_t capacity) {
  if (main_->is_current()) {
    std::fputs("SchemeBodyReader::read called on the main thread: it would wait for itself\n",
               stderr);
    std::abort();
  }
  const std::size_t wanted = std::min(capacity, kPiece);
  if (wanted == 0) return std::size_t{0};
  // One buffer for all the pieces, as large as the largest asked for; a new one only when a read
  // that the application's end cut short may still write into the old one.
  if (!buffer_ || buffer_size_ < wanted || buffer_.use_count() > 1) {
    buffer_.reset();
    buffer_ = std::make_shared_for_overwrite<char[]>(wanted);
    buffer_size_ = wanted;
  }
  std::shared_ptr<char[]> buffer = buffer_;
  GInputStream* stream = stream_;
  Result<std::size_t> got = main_->await<Result<std::size_t>>(
      [stream, buffer, wanted](PieceDone done) {
        g_input_stream_read_async(stream, buffer.get(), wanted, G_PRIORITY_DEFAULT, nullptr,
                                  on_piece_read, new PieceRead{buffer, std::move(done)});
      },
      error("Corps de requête illisible : application arrêtée"));
  if (got) std::memcpy(into, buffer.get(), *got);
  return got;
}

}  // namespace qora::gtk
