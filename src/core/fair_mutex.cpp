/*
 * Admits lockers in ticket order: each takes the next number and waits until the served number
 * equals it.
 */
#include "core/fair_mutex.h"

namespace quillmere::core {

void FairMutex::lock() {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  turn_changed_.wait(lock, [&] { return now_serving_ == ticket; });
}

void FairMutex::unlock() {
  {
    std::lock_guard lock(mutex_);
    ++now_serving_;
  }
  // Every waiter is woken, because only the holder of the next ticket may go on.
  turn_changed_.notify_all();
}

}  // namespace quillmere::core
