#include "files/save_turns.hpp"

namespace qora::files {

struct SaveTurn::Ticket {
  Ticket(std::shared_ptr<SaveTurns> turns, std::string document, std::uint64_t number)
      : turns(std::move(turns)), document(std::move(document)), number(number) {}
  ~Ticket() { turns->give_back(document, number); }
  Ticket(const Ticket&) = delete;
  Ticket& operator=(const Ticket&) = delete;

  const std::shared_ptr<SaveTurns> turns;
  const std::string document;
  const std::uint64_t number;
};

void SaveTurn::wait() const {
  if (ticket_) ticket_->turns->wait_for(ticket_->document, ticket_->number);
}

SaveTurn SaveTurns::take(const std::filesystem::path& path) {
  std::string document = path.native();
  std::uint64_t number = 0;
  {
    std::lock_guard lock(mutex_);
    number = next_ticket_++;
    held_[document].insert(number);
  }
  return SaveTurn(
      std::make_shared<SaveTurn::Ticket>(shared_from_this(), std::move(document), number));
}

void SaveTurns::wait_for(const std::string& document, std::uint64_t ticket) {
  std::unique_lock lock(mutex_);
  // Tickets are numbered in the order they were taken: the smallest one held is the oldest save
  // of the document that has not given its turn back.
  given_back_.wait(lock, [&] { return *held_.at(document).begin() == ticket; });
}

void SaveTurns::give_back(const std::string& document, std::uint64_t ticket) {
  {
    std::lock_guard lock(mutex_);
    auto held = held_.find(document);
    held->second.erase(ticket);
    if (held->second.empty()) held_.erase(held);
  }
  given_back_.notify_all();
}

}  // namespace qora::files
