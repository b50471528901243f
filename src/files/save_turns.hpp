#pragma once
// The saves of one document take effect in the order they reached the application. Each save
// takes a ticket where requests arrive one after the other, in the page's order; the save writes
// only once every save of the same document that arrived before it has given its ticket back. A
// ticket goes back when the last copy of its turn goes, so a save that is refused, fails or is
// dropped before it writes never holds back the ones after it.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace qora::files {

class SaveTurns;

// One save's place among the saves of its document. The default turn has no place: it waits for
// nobody and holds nobody back.
class SaveTurn {
 public:
  SaveTurn() = default;
  // Blocks until every save of the document that arrived earlier has given its ticket back.
  void wait() const;

 private:
  friend class SaveTurns;
  struct Ticket;
  explicit SaveTurn(std::shared_ptr<Ticket> ticket) : ticket_(std::move(ticket)) {}
  std::shared_ptr<Ticket> ticket_;
};

// The turns of every save of the application's documents; tickets keep them alive, since a
// request may be dropped after the rest of the application has gone.
class SaveTurns : public std::enable_shared_from_this<SaveTurns> {
 public:
  // The next ticket of the document at `path`, spelled as the registry gives it.
  SaveTurn take(const std::filesystem::path& path);

 private:
  friend class SaveTurn;
  void wait_for(const std::string& document, std::uint64_t ticket);
  void give_back(const std::string& document, std::uint64_t ticket);

  std::mutex mutex_;
  std::condition_variable given_back_;
  std::uint64_t next_ticket_ = 0;
  // The tickets not given back yet, by document.
  std::map<std::string, std::set<std::uint64_t>> held_;
};

}  // namespace qora::files
