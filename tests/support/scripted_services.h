// Scripted stand-ins for the host's desktop services, for tests and the command harness.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_services.h"

namespace quillmere::testing {

// Answers each pick_folder() with the next queued answer; an empty queue answers "cancelled".
class ScriptedFolderPicker final : public platform::FolderPicker {
 public:
  void queue(std::optional<std::filesystem::path> answer);
  // The next pick chose a location without a local path; `reason` is the picker's error.
  void queue_failure(std::string reason);
  core::Result<std::optional<std::filesystem::path>> pick_folder() override;

 private:
  std::mutex mutex_;
  std::deque<core::Result<std::optional<std::filesystem::path>>> answers_;
};

// Records every URL; `follow`, when set, is run for each URL as a browser would load it.
class ScriptedUrlOpener final : public platform::UrlOpener {
 public:
  using Follow = std::function<core::Result<core::Unit>(const std::string& url)>;
  explicit ScriptedUrlOpener(Follow follow = {}) : follow_(std::move(follow)) {}

  core::Result<core::Unit> open_url(const std::string& url) override;
  std::vector<std::string> opened() const;

 private:
  Follow follow_;
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
};

}  // namespace quillmere::testing
