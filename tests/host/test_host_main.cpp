// The test build of the application: the real start-up, window, scheme and commands, except that
// the folder picker and the URL opener are scripted through files and WebDriver may drive it.
//
//   QUILLMERE_TEST_PICKS        a file of picker answers, one per line, read anew at every pick:
//                               the n-th pick answers the n-th line; "null", an empty line or no
//                               such line means the user cancelled.
//   QUILLMERE_TEST_OPENED_URLS  a file to which every URL the program opens is appended.
//   QUILLMERE_TEST_GOOGLE_BASE  with QUILLMERE_TEST_GOOGLE_CA (a PEM file): the Drive commands talk
//                               to a fake of Google at this https URL and trust only that CA, and
//                               every opened URL is also followed as a browser would (a sign-in
//                               runs to its end).
//
// Command-line arguments (WebDriver passes its own) are ignored.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "app/run.h"
#include "drive_options.h"

namespace {

using quillmere::core::Result;
using quillmere::core::Unit;

const char* env_or_null(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

class FilePicker final : public quillmere::platform::FolderPicker {
 public:
  Result<std::optional<std::filesystem::path>> pick_folder() override {
    using Answer = std::optional<std::filesystem::path>;
    std::lock_guard lock(mutex_);
    const std::size_t index = next_++;
    const char* file = env_or_null("QUILLMERE_TEST_PICKS");
    if (file == nullptr) return Answer();
    std::ifstream in(file);
    std::string line;
    for (std::size_t i = 0; i <= index; ++i) {
      if (!std::getline(in, line)) return Answer();
    }
    if (line.empty() || line == "null") return Answer();
    return Answer(line);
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
    if (follow) return follow(url);
    return Unit{};
  }

  quillmere::testing::ScriptedUrlOpener::Follow follow;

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
  if (const char* base = env_or_null("QUILLMERE_TEST_GOOGLE_BASE")) {
    std::vector<std::string> args{"quillmere_test_host", "--google-base", base};
    if (const char* ca = env_or_null("QUILLMERE_TEST_GOOGLE_CA")) args.insert(args.end(), {"--google-ca", ca});
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    static auto drive = quillmere::testing::harness_drive_setup(static_cast<int>(argv.size()), argv.data());
    if (!drive) {
      std::fprintf(stderr, "%s\n", drive.error().c_str());
      return 2;
    }
    options.drive = drive->options;
    opener.follow = drive->follow;
  }
  quillmere::app::run(options);
}
