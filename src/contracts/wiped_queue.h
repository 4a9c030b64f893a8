// A first-in first-out queue that zeroes every slot as it gives it up, so
// that what passed through it (typed keys, a password's among them) stays
// nowhere behind in its memory.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <type_traits>

#include "contracts/wipe_secret.h"

namespace merivand {

template <typename T, typename Allocator = std::allocator<T>>
class WipedQueue {
  static_assert(std::is_trivially_copyable_v<T>, "the slots are zeroed byte by byte");

 public:
  WipedQueue() = default;
  explicit WipedQueue(const Allocator& allocator) : items_(allocator) {}
  WipedQueue(const WipedQueue&) = delete;
  WipedQueue& operator=(const WipedQueue&) = delete;
  ~WipedQueue() { Clear(); }

  void Push(const T& item) { items_.push_back(item); }
  std::optional<T> Pop() {
    if (items_.empty()) return std::nullopt;
    std::optional<T> item(items_.front());
    WipeBytes(&items_.front(), sizeof(T));
    items_.pop_front();
    return item;
  }
  bool Empty() const { return items_.empty(); }
  void Clear() {
    for (T& item : items_) WipeBytes(&item, sizeof(T));
    items_.clear();
  }

 private:
  std::deque<T, Allocator> items_;
};

}  // namespace merivand
