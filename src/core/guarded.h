// Guarded<T>: a value behind a lock that is poisoned for good when an exception unwinds through a
// holder. Every later access fails with the guard's message instead of touching a state that an
// interrupted operation may have left half changed.
#pragma once

#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "core/result.h"

namespace quillmere::core {

template <class T>
class Guarded {
 public:
  template <class... Args>
  explicit Guarded(std::string poisoned_message, Args&&... args)
      : message_(std::move(poisoned_message)), value_(std::forward<Args>(args)...) {}

  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Runs `f(value)` with the lock held. Yields f's result (a Result<U> that f returns is passed on
  // as it is), or the guard's message when the lock is poisoned. An exception from f poisons the
  // lock and propagates. Any thread; f must not take this guard again.
  template <class F>
  auto with(F&& f) {
    using R = std::invoke_result_t<F, T&>;
    using Out = std::conditional_t<is_result_v<R>, R, Result<std::conditional_t<std::is_void_v<R>, Unit, R>>>;
    std::lock_guard lock(mutex_);
    if (poisoned_) return Out(fail(message_));
    try {
      if constexpr (std::is_void_v<R>) {
        std::forward<F>(f)(value_);
        return Out(Unit{});
      } else {
        return Out(std::forward<F>(f)(value_));
      }
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  bool poisoned() const {
    std::lock_guard lock(mutex_);
    return poisoned_;
  }

  const std::string& poisoned_message() const { return message_; }

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  const std::string message_;
  T value_;
};

}  // namespace quillmere::core
