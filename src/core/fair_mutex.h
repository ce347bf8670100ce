// A first-come-first-served mutex: waiters are admitted strictly in the order they arrived.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quillmere::core {

class FairMutex {
 public:
  void lock();
  void unlock();

 private:
  std::mutex mutex_;
  std::condition_variable turn_changed_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t now_serving_ = 0;
};

}  // namespace quillmere::core
