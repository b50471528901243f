#pragma once
// The saves of one document take effect one after the other, in the order they reached the
// application, and a save that waits for its turn holds no thread. The saves of a document queue
// here, where requests arrive; each is handed to a request thread only once the one before it is
// done. A save that waits long (for another program's lock on the document) thus holds one thread,
// and only the later saves of its own document, which must wait for it anyway, wait for it.
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace qora::files {

class DocumentSaves : public std::enable_shared_from_this<DocumentSaves> {
 public:
  // Serves one save and answers it.
  using Save = std::function<void()>;
  // Hands a task to a thread (the application's request threads). A task it drops, unstarted,
  // takes the saves queued after it with it: the application is ending.
  using Start = std::function<void(std::function<void()>)>;

  // Queues `save` behind the saves of the document at `path` (spelled as the registry gives it)
  // that arrived before it; when none is under way, it goes to `start` at once.
  void queue(const std::filesystem::path& path, Save save, Start start);

 private:
  class Turn;
  void hand_over(const std::string& document, Save save, Start start);
  // The save of `document` after the one that just ended, if any, goes to `start`.
  void next(const std::string& document, Start start);
  // Forgets the saves queued for `document`; what they hold goes with them (their answers).
  void drop(const std::string& document);

  std::mutex mutex_;
  // The documents with a save under way, and the saves waiting behind it, oldest first.
  std::map<std::string, std::deque<Save>> waiting_;
};

}  // namespace qora::files
