/*
 * Keeps the windows in one vector behind one mutex, each method holding it for its whole scan, so
 * no two registered windows share a label. find and all return copies of the pointers, so a window
 * stays alive for its caller after it is removed.
 */
#include "platform/gtk/window_registry.hpp"

#include <algorithm>

#include "platform/gtk/gtk_web_window.hpp"

namespace qora::gtk {

bool WindowRegistry::add(std::shared_ptr<GtkWebWindow> window) {
  std::lock_guard lock(mutex_);
  const auto& label = window->label();
  // A linear scan; a taken label leaves the new window out of the registry.
  if (std::any_of(windows_.begin(), windows_.end(),
                  [&](const auto& known) { return known->label() == label; })) {
    return false;
  }
  windows_.push_back(std::move(window));
  return true;
}

void WindowRegistry::remove(const std::string& label) {
  // Declared outside the locked block so that the last reference is dropped only after the mutex
  // is released.
  std::shared_ptr<GtkWebWindow> removed;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(windows_.begin(), windows_.end(),
                           [&](const auto& known) { return known->label() == label; });
    // An unknown label changes nothing.
    if (it == windows_.end()) return;
    removed = std::move(*it);
    windows_.erase(it);
  }
  // The window may be destroyed here, outside the lock.
}

std::shared_ptr<GtkWebWindow> WindowRegistry::find(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(windows_.begin(), windows_.end(),
                         [&](const auto& known) { return known->label() == label; });
  return it == windows_.end() ? nullptr : *it;
}

std::vector<std::shared_ptr<GtkWebWindow>> WindowRegistry::all() const {
  std::lock_guard lock(mutex_);
  return windows_;
}

std::vector<std::shared_ptr<GtkWebWindow>> WindowRegistry::take_all() {
  std::vector<std::shared_ptr<GtkWebWindow>> taken;
  std::lock_guard lock(mutex_);
  // Empties the registry in one step under the lock; a later add of any label then succeeds.
  taken.swap(windows_);
  return taken;
}

}  // namespace qora::gtk
