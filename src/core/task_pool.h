// A pool of worker threads that grows on demand: a task never waits for a free worker, so a command
// that blocks (a folder picker, a sign-in) cannot starve the others. Idle workers are kept for reuse.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillmere::core {

class TaskPool {
 public:
  TaskPool() = default;
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;
  // Waits for every started task to finish.
  ~TaskPool();

  // Starts `task` on an idle worker, or on a new one when none is idle. Any thread.
  // An exception that escapes a task is swallowed; tasks report their own outcome.
  void spawn(std::function<void()> task);

  std::size_t thread_count() const;

 private:
  void work();

  mutable std::mutex mutex_;
  std::condition_variable work_ready_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace quillmere::core
