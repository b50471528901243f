#pragma once

namespace qora {

// Raises the process's soft limit of open files to its hard limit, as browsers do. Every answer
// that streams a document holds a file open while the web engine takes the bytes, and the engine
// keeps descriptors of its own beside them (shared memory, sockets, the pages' processes): at the
// soft limit many sessions start with (1,024) a burst of reads used them all up and left the
// window unable to answer anything again. The processes started from here inherit the limit. A
// limit that cannot be raised is kept: the application runs with what it was given.
void raise_open_files_limit();

}  // namespace qora
