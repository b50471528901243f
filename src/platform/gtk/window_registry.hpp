#pragma once
// The application's windows by label, hidden ones included, readable from any thread.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qora::gtk {

class GtkWebWindow;

class WindowRegistry {
 public:
  // False when the label is taken.
  bool add(std::shared_ptr<GtkWebWindow> window);
  void remove(const std::string& label);
  std::shared_ptr<GtkWebWindow> find(std::string_view label) const;
  std::vector<std::shared_ptr<GtkWebWindow>> all() const;
  std::vector<std::shared_ptr<GtkWebWindow>> take_all();

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<GtkWebWindow>> windows_;
};

}  // namespace qora::gtk
