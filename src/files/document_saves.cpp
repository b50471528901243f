#include "files/document_saves.hpp"

#include <utility>

namespace qora::files {

// One save handed to a thread. When the thread never runs it (the application is ending), the
// saves waiting behind it go with it, and the document's next save starts afresh.
class DocumentSaves::Turn {
 public:
  Turn(std::shared_ptr<DocumentSaves> saves, std::string document, Save save, Start start)
      : saves_(std::move(saves)),
        document_(std::move(document)),
        save_(std::move(save)),
        start_(std::move(start)) {}
  ~Turn() {
    if (!ran_) saves_->drop(document_);
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

  void run() {
    ran_ = true;
    save_();
    save_ = nullptr;  // what the save holds goes before the next one starts
    saves_->next(document_, std::move(start_));
  }

 private:
  const std::shared_ptr<DocumentSaves> saves_;
  const std::string document_;
  Save save_;
  Start start_;
  bool ran_ = false;
};

void DocumentSaves::queue(const std::filesystem::path& path, Save save, Start start) {
  std::string document = path.native();
  {
    std::lock_guard lock(mutex_);
    auto [waiting, none_under_way] = waiting_.try_emplace(document);
    if (!none_under_way) {
      waiting->second.push_back(std::move(save));
      return;
    }
  }
  hand_over(document, std::move(save), std::move(start));
}

void DocumentSaves::hand_over(const std::string& document, Save save, Start start) {
  auto turn = std::make_shared<Turn>(shared_from_this(), document, std::move(save), start);
  start([turn] { turn->run(); });
}

void DocumentSaves::next(const std::string& document, Start start) {
  Save save;
  {
    std::lock_guard lock(mutex_);
    auto waiting = waiting_.find(document);
    if (waiting == waiting_.end()) return;
    if (waiting->second.empty()) {
      waiting_.erase(waiting);
      return;
    }
    save = std::move(waiting->second.front());
    waiting->second.pop_front();
  }
  hand_over(document, std::move(save), std::move(start));
}

void DocumentSaves::drop(const std::string& document) {
  std::deque<Save> dropped;
  {
    std::lock_guard lock(mutex_);
    auto waiting = waiting_.find(document);
    if (waiting == waiting_.end()) return;
    dropped.swap(waiting->second);
    waiting_.erase(waiting);
  }
  // What the dropped saves hold (their answers) goes here, outside the lock.
}

}  // namespace qora::files
