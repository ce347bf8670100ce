// The headless command harness: the real dispatcher and command bodies behind a line protocol, with
// a scripted folder picker and URL opener. See README.md beside this file.
#include <future>
#include <iostream>
#include <string>

#include "app/dispatch.h"
#include "core/json_reader.h"
#include "core/json_writer.h"
#include "drive_options.h"
#include "scripted_services.h"

namespace {

using quillmere::core::Json;

// Failure replies are a single JSON object line with ok false and the message.
std::string error_line(std::string_view message) {
  quillmere::core::JsonWriter w;
  w.begin_object().member("ok", false).member("error", message).end_object();
  return std::move(w).str();
}

// value_json is written raw, so it must already be a complete JSON value.
std::string ok_line(std::string_view value_json) {
  quillmere::core::JsonWriter w;
  w.begin_object().member("ok", true).key("value").raw(value_json).end_object();
  return std::move(w).str();
}

// A request with a pick member only queues the picker's next answer: a path, or an empty answer
// for null. Any other request must name a string command, with optional args.
std::string handle_line(const std::string& line, quillmere::app::CommandContext& context,
                        quillmere::testing::ScriptedFolderPicker& picker) {
  auto request = quillmere::core::parse_json_strict(line);
  if (!request || !request->is_object()) return error_line("unreadable request");
  if (const Json* pick = quillmere::core::find_json_member(*request, "pick")) {
    if (pick->is_null()) {
      picker.queue(std::nullopt);
    } else if (pick->is_string()) {
      picker.queue(std::filesystem::path(pick->get<std::string>()));
    } else {
      return error_line("pick takes a path or null");
    }
    return "{\"ok\":true}";
  }
  const Json* command = quillmere::core::find_json_member(*request, "command");
  if (command == nullptr || !command->is_string()) return error_line("request names no command");
  const Json* args = quillmere::core::find_json_member(*request, "args");

  // The command's callback fulfils the promise, and get blocks until it runs. This gives each
  // input line exactly one output line, in order.
  std::promise<quillmere::core::Result<std::string>> answer;
  auto answered = answer.get_future();
  const std::string name = command->get<std::string>();
  const bool handled = quillmere::app::dispatch_command(
      context, {name, args == nullptr ? std::string("{}") : args->dump(),
                [&answer](quillmere::core::Result<std::string> reply) { answer.set_value(std::move(reply)); }});
  // false means no command has that name, so the callback is never waited on.
  if (!handled) return error_line(quillmere::app::not_found_message(name));
  auto reply = answered.get();
  return reply ? ok_line(*reply) : error_line(reply.error());
}

}  // namespace

int main(int argc, char** argv) {
  quillmere::local::AppState local_state{quillmere::local::new_scan_manifest()};
  auto drive = quillmere::testing::harness_drive_setup(argc, argv);
  if (!drive) {
    std::cerr << drive.error() << '\n';
    // Exit status 2 marks bad harness options, and 101 marks a Drive state that could not be
    // created.
    return 2;
  }
  auto drive_state = drive->options ? quillmere::drive::create_google_drive_state(std::move(*drive->options))
                                    : quillmere::drive::create_google_drive_state();
  if (!drive_state) {
    std::cerr << drive_state.error() << '\n';
    return 101;
  }
  quillmere::testing::ScriptedFolderPicker picker;
  quillmere::testing::ScriptedUrlOpener url_opener(drive->follow);
  quillmere::core::TaskPool pool;
  quillmere::app::CommandContext context{local_state, **drive_state, picker, url_opener, pool};

  std::string line;
  while (std::getline(std::cin, line)) {
    // Lines holding only spaces, tabs or carriage returns get no reply.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    // Flushing after every reply lets a process reading the pipe see each answer at once.
    std::cout << handle_line(line, context, picker) << '\n' << std::flush;
  }
  return 0;
}
