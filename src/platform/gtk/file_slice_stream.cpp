/*
 * Defines a GIO input stream over the first `length` bytes of an open descriptor. It uses
 * positioned reads from its own offset, not the descriptor's position. The stream owns the
 * descriptor from creation: close or finalization closes it once. A file ending before `length`
 * gives an error, not a short end.
 */
#include "platform/gtk/file_slice_stream.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

struct QoraFileSliceStream {
  GInputStream parent;
  int fd;
  guint64 length;
  guint64 offset;
};

struct QoraFileSliceStreamClass {
  GInputStreamClass parent_class;
};

GType qora_file_slice_stream_get_type();
G_DEFINE_TYPE(QoraFileSliceStream, qora_file_slice_stream, G_TYPE_INPUT_STREAM)

QoraFileSliceStream* as_slice(GInputStream* stream) {
  return G_TYPE_CHECK_INSTANCE_CAST(stream, qora_file_slice_stream_get_type(), QoraFileSliceStream);
}

gssize slice_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable,
                  GError** failure) {
  QoraFileSliceStream* slice = as_slice(stream);
  // Past the slice's end, or for an empty request, the stream reports end of input.
  if (slice->offset >= slice->length || count == 0) return 0;
  // Reads never pass `length`: with length 100 and offset 90, a request for 4096 bytes asks for
  // 10.
  const gsize wanted = static_cast<gsize>(std::min<guint64>(count, slice->length - slice->offset));
  for (;;) {
    if (g_cancellable_set_error_if_cancelled(cancellable, failure)) return -1;
    const ssize_t got = ::pread(slice->fd, buffer, wanted, static_cast<off_t>(slice->offset));
    // An interrupted read is retried, checking cancellation again first.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int code = errno;
      g_set_error(failure, G_IO_ERROR, g_io_error_from_errno(code),
                  "Lecture du fichier impossible : %s", g_strerror(code));
      return -1;
    }
    // A zero read before `length` means the file shrank, and the reader gets an error instead of a
    // short stream that looks complete.
    if (got == 0) {
      g_set_error(failure, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT,
                  "Le fichier a raccourci pendant sa lecture (%" G_GUINT64_FORMAT
                  " octets lus sur %" G_GUINT64_FORMAT ")",
                  slice->offset, slice->length);
      return -1;
    }
    slice->offset += static_cast<guint64>(got);
    return got;
  }
}

gboolean slice_close(GInputStream* stream, GCancellable*, GError** failure) {
  QoraFileSliceStream* slice = as_slice(stream);
  if (slice->fd < 0) return TRUE;
  const int fd = slice->fd;
  // The descriptor is marked closed before close runs, so a later close or finalize never closes
  // it twice, even after EINTR.
  slice->fd = -1;
  if (::close(fd) != 0 && errno != EINTR) {
    const int code = errno;
    g_set_error_literal(failure, G_IO_ERROR, g_io_error_from_errno(code), g_strerror(code));
    return FALSE;
  }
  return TRUE;
}

void slice_finalize(GObject* object) {
  QoraFileSliceStream* slice = as_slice(G_INPUT_STREAM(object));
  // A stream dropped without being closed still releases its descriptor.
  if (slice->fd >= 0) ::close(slice->fd);
  slice->fd = -1;
  G_OBJECT_CLASS(qora_file_slice_stream_parent_class)->finalize(object);
}

void qora_file_slice_stream_class_init(QoraFileSliceStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = slice_finalize;
  // Reads run on GIO's worker threads (the default asynchronous read), so a slow disk never
  // holds the main loop up.
  G_INPUT_STREAM_CLASS(klass)->read_fn = slice_read;
  G_INPUT_STREAM_CLASS(klass)->close_fn = slice_close;
}

void qora_file_slice_stream_init(QoraFileSliceStream* slice) {
  slice->fd = -1;
  slice->length = 0;
  slice->offset = 0;
}

}  // namespace

namespace qora::gtk {

GInputStream* file_slice_stream_new(int fd, std::uint64_t length) {
  auto* slice = static_cast<QoraFileSliceStream*>(g_object_new(qora_file_slice_stream_get_type(), nullptr));
  slice->fd = fd;
  slice->length = length;
  return G_INPUT_STREAM(slice);
}

}  // namespace qora::gtk
