/*
 * Hands out queued folder-picker answers in order and records opened URLs, each object guarded by
 * its own mutex, passing each URL to an optional follow callback.
 */
#include "scripted_services.h"

namespace quillmere::testing {

void ScriptedFolderPicker::queue(std::optional<std::filesystem::path> answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(answer));
}

void ScriptedFolderPicker::queue_failure(std::string reason) {
  std::lock_guard lock(mutex_);
  answers_.push_back(core::fail(std::move(reason)));
}

core::Result<std::optional<std::filesystem::path>> ScriptedFolderPicker::pick_folder() {
  std::lock_guard lock(mutex_);
  // An empty queue answers an empty optional, which reads as a cancelled pick.
  if (answers_.empty()) return std::optional<std::filesystem::path>();
  auto answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

core::Result<core::Unit> ScriptedUrlOpener::open_url(const std::string& url) {
  {
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
  }
  // The callback runs outside the lock, so it can take its time or open further URLs without
  // blocking opened().
  if (follow_) return follow_(url);
  return core::Unit{};
}

std::vector<std::string> ScriptedUrlOpener::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

}  // namespace quillmere::testing
