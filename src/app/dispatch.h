// The command dispatcher: the one entry through which the page's command calls reach the back end.
#pragma once

#include <functional>
#include <string>

#include "core/json_reader.h"
#include "core/result.h"
#include "core/task_pool.h"
#include "drive/drive_state.h"
#include "local/app_state.h"
#include "platform/host_services.h"

namespace quillmere::app {

// What every command may borrow. Owned by `run` (or a test) and outliving every task.
struct CommandContext {
  local::AppState& local_state;
  drive::GoogleDriveState& drive_state;
  platform::FolderPicker& folder_picker;
  platform::UrlOpener& url_opener;
  core::TaskPool& pool;
};

// One call from the page. `reply` is called exactly once, from a worker thread: with the result's
// JSON text on success, or with the message text on failure.
struct CommandCall {
  std::string name;
  std::string args_json;  // the argument object as the page sent it
  std::function<void(core::Result<std::string>)> reply;
};

// True when `call.name` is one of the eight commands, byte for byte: the call then runs as a task on
// the pool and this returns at once. False otherwise; the call is dropped unanswered and the caller
// rejects it with not_found_message(). Never blocks; any thread.
bool dispatch_command(CommandContext& context, CommandCall call);

// The single-use form of the handler, for callers that hand over a call only once.
bool dispatch_command_once(CommandContext& context, CommandCall&& call);

// "Command {name} not found".
std::string not_found_message(std::string_view name);

}  // namespace quillmere::app
