#include "core/task_pool.h"

namespace quillmere::core {

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void TaskPool::spawn(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(task));
  // Each queued task needs a worker of its own; idle workers are already counted.
  if (idle_ >= queue_.size()) {
    work_ready_.notify_one();
    return;
  }
  threads_.emplace_back([this] { work(); });
}

std::size_t TaskPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void TaskPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    work_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, and nothing left to run
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (...) {
    }
    lock.lock();
  }
}

}  // namespace quillmere::core
