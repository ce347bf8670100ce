/*
 * Starts the desktop application. It builds the picker, URL opener, local and drive state and task
 * pool, and routes page commands to the dispatcher. The application context is built on a thread
 * with its own stack size, and then the desktop host runs. Every exit, failure or success, goes
 * through end_process, which flushes stdio and ends the process without destructors. The route
 * borrows objects on run's stack, and they stay alive because run never returns.
 */
#include "app/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "app/dispatch.h"
#include "core/os_error.h"
#include "core/task_pool.h"
#include "drive/drive_state.h"
#include "host/desktop_host.h"
#include "local/app_state.h"
#include "platform/folder_picker_gtk.h"
#include "platform/url_opener_gio.h"

namespace quillmere::app {
namespace {

[[noreturn]] void end_process(int status) {
  // _Exit runs no destructors or atexit handlers, so buffered stdio output would be lost without
  // this flush.
  std::fflush(nullptr);
  // Worker threads may still wait on a picker or a sign-in; nothing is saved, so nothing waits for them.
  std::_Exit(status);
}

[[noreturn]] void fail_startup(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  end_process(kStartupFailureStatus);
}

struct ContextJob {
  std::function<config::AppContext()> build;
  std::optional<config::AppContext> context;
  std::string error;
};

// Catches every exception, since one leaving a thread's start routine would end the process. The
// caller then sees an empty context together with the text.
void* run_context_job(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  pthread_setname_np(pthread_self(), "app-context");
  try {
    job->context.emplace(job->build());
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown failure";
  }
  return nullptr;
}

}  // namespace

core::Result<config::AppContext> build_context_on_thread(std::function<config::AppContext()> build) {
  ContextJob job{std::move(build), std::nullopt, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int status = pthread_attr_setstacksize(&attributes, kContextStackBytes);
  pthread_t thread{};
  if (status == 0) status = pthread_create(&thread, &attributes, run_context_job, &job);
  pthread_attr_destroy(&attributes);
  // pthread functions return the error number instead of setting errno, so status is what gets
  // described. A failed stack-size setting skips the create call.
  if (status != 0) return core::fail("unable to create thread with 8MiB stack: " + core::os_error_text(status));
  // Joining before returning keeps job, which lives on this stack, alive for the whole run of the
  // thread.
  pthread_join(thread, nullptr);
  if (!job.context) {
    return core::fail("the generated application context failed during creation: " + job.error);
  }
  return std::move(*job.context);
}

void run() { run(RunOptions{}); }

void run(const RunOptions& options) {
  // The dialog service comes first: the folder picker the commands use.
  platform::GtkFolderPicker gtk_picker;
  platform::GioUrlOpener gio_opener;
  platform::FolderPicker& picker = options.folder_picker != nullptr ? *options.folder_picker : gtk_picker;
  platform::UrlOpener& opener = options.url_opener != nullptr ? *options.url_opener : gio_opener;

  local::AppState state{local::new_scan_manifest()};

  auto drive_state =
      options.drive ? drive::create_google_drive_state(*options.drive) : drive::create_google_drive_state();
  // fail_startup never returns, so the dereference below only runs with a created state.
  if (!drive_state) fail_startup("the Google Drive HTTPS client could not be created: " + drive_state.error());

  auto pool = std::make_unique<core::TaskPool>();
  CommandContext commands{state, **drive_state, picker, opener, *pool};
  host::CommandRoute route{
      [&commands](std::string name, std::string args_json, host::Reply reply) {
        return dispatch_command(commands, CommandCall{std::move(name), std::move(args_json), std::move(reply)});
      },
      [](std::string_view name) { return not_found_message(name); },
  };

  auto context = build_context_on_thread([] { return config::build_app_context(config::embedded_assets()); });
  if (!context) fail_startup(context.error());

  host::HostOptions host_options;
  host_options.allow_automation = options.allow_automation;
  // A lost display ends the process with the startup failure status, from inside the host's run.
  host_options.on_lost_display = [](const std::string& reason) {
    fail_startup("error while running Quillmere: " + reason);
  };
  auto ran = host::run_desktop_host(*context, std::move(route),
                                    options.folder_picker == nullptr ? &gtk_picker : nullptr, host_options);
  if (!ran) fail_startup("error while running Quillmere: " + ran.error());
  end_process(0);
}

// run never returns, because each of its paths ends in fail_startup or end_process, so control
// never reaches the end of this function.
int program_entry() { run(); }

}  // namespace quillmere::app
