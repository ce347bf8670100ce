// The test build of the application: the real start-up, window, scheme and commands, except that
// the folder picker and the URL opener are scripted through files and WebDriver may drive it.
//
//   QUILLMERE_TEST_PICKS        a file of picker answers, one per line, read anew at every pick:
//                               the n-th pick answers the n-th line; "null", an empty line or no
//                               such line means the user cancelled.
//   QUILLMERE_TEST_OPENED_URLS  a file to which every URL the program opens is appended.
//
// Command-line arguments (WebDriver passes its own) are ignored.
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "app/run.h"

namespace {

using quillmere::core::Result;
using quillmere::core::Unit;

const char* env_or_null(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

class FilePicker final : public quillmere::platform::FolderPicker {
 public:
  std::optional<std::filesystem::path> pick_folder() override {
    std::lock_guard lock(mutex_);
    const std::size_t index = next_++;
    const char* file = env_or_null("QUILLMERE_TEST_PICKS");
    if (file == nullptr) return std::nullopt;
    std::ifstream in(file);
    std::string line;
    for (std::size_t i = 0; i <= index; ++i) {
      if (!std::getline(in, line)) return std::nullopt;
    }
    if (line.empty() || line == "null") return std::nullopt;
    return std::filesystem::path(line);
  }

 private:
  std::mutex mutex_;
  std::size_t next_ = 0;
};

class FileUrlOpener final : public quillmere::platform::UrlOpener {
 public:
  Result<Unit> open_url(const std::string& url) override {
    std::lock_guard lock(mutex_);
    if (const char* file = env_or_null("QUILLMERE_TEST_OPENED_URLS")) {
      std::ofstream out(file, std::ios::app);
      out << url << '\n';
    }
    return Unit{};
  }

 private:
  std::mutex mutex_;
};

}  // namespace

int main() {
  static FilePicker picker;
  static FileUrlOpener opener;
  quillmere::app::RunOptions options;
  options.folder_picker = &picker;
  options.url_opener = &opener;
  options.allow_automation = true;
  quillmere::app::run(options);
}
