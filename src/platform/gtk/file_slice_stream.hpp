#pragma once
// The body of an answer read from an opened file: exactly the length announced with the answer,
// read from the descriptor at offsets of its own. Another program may change the file while
// WebKit reads it: bytes added beyond the announced length are never sent, and a file that ends
// before it (cut in place), or a read that fails, ends the stream with an error, so that the page
// sees a failed load instead of a short document answered as a success.
#include <cstdint>

#include <gio/gio.h>

namespace qora::gtk {

// Takes the descriptor, which the stream closes.
GInputStream* file_slice_stream_new(int fd, std::uint64_t length);

}  // namespace qora::gtk
