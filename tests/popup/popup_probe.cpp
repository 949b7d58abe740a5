// The reminder windows' test program: the GTK shell with the reminder back end (pop-up queue,
// pop-up window, reminder bar, their commands and the program's window-event handler), an
// AppState on a store in $XDG_DATA_HOME with due plans, and a few test pages (tests/popup/
// pages). tests/popup/run.sh checks the windows from outside and steers the probe by writing
// one command at a time into the file named by PROBE_COMMANDS:
//   enqueue ID    queue a copy of the stored plan ID for the pop-up (as a due pass does)
//   page-close    the pop-up's page answers and closes itself ("win_close_self")
//   show-bar      show_mini_bar          hide-bar   hide_mini_bar
//   exit          end the program as its quit does (exit code 0)
// Prints "probe ready" once set up, "done COMMAND" after each command, "page LABEL KIND
// PAYLOAD" for what a page saw, "moved LABEL X Y" and "window-event KIND LABEL".
//
// Environment: PROBE_COMMANDS (required), PROBE_MINIBAR_X (JSON text stored as miniBarX
// before the bar is built; unset: no miniBarX), PROBE_OTHER_WINDOW=0 (no ordinary window).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "app/window_events.h"
#include "base/clock.h"
#include "commands/window_commands.h"
#include "core/app_state.h"
#include "core/dispatcher.h"
#include "embedded_pages.h"
#include "reminders/due_reminders.h"
#include "reminders/mini_bar.h"
#include "reminders/popup_window.h"
#include "reminders/reminder_commands.h"
#include "shell/gtk/gtk_shell.h"
#include "store/load.h"
#include "store/plan_record.h"
#include "store/settings.h"
#include "store/store.h"
#include "store/time_text.h"

namespace vaskel {
namespace {

constexpr std::int64_t kPollMs = 50;
constexpr std::int64_t kGiveUpMs = 120000;

std::string env_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}

void print_line(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

// Pending, unacknowledged plans: two already due (the pop-up's), one later (never shown).
void add_plans(Store& store) {
  const std::int64_t now = now_ms();
  auto plan = [now](const char* id, const char* title, std::int64_t offset_ms) {
    return Json{{"id", id},         {"title", title},     {"status", "pending"},
                {"ackAt", nullptr}, {"importance", 4},    {"tags", Json::array({"工作"})},
                {"remindAt", format_ms_iso(now + offset_ms)}};
  };
  store.plans.push_back(plan("plan-a", "提醒甲", -120000));
  store.plans.push_back(plan("plan-b", "提醒乙", -60000));
  store.plans.push_back(plan("plan-later", "以后", 3600000));
  reindex_plans(store);
}

std::optional<Json> stored_plan(Shell& shell, const std::string& id) {
  GuardedStore& store = *app_state(shell).store;
  std::lock_guard lock(store.mutex);
  for (const Json& plan : store.store.plans) {
    if (plan_id_of(plan) == id) return plan;
  }
  return std::nullopt;
}

// Main thread.
void run_command(Shell& shell, const std::string& line) {
  std::istringstream words(line);
  std::string command, argument;
  words >> command >> argument;
  if (command == "enqueue") {
    std::optional<Json> plan = stored_plan(shell, argument);
    if (!plan) {
      print_line("error no plan " + argument);
    } else {
      enqueue_reminder(shell, *plan);
    }
  } else if (command == "page-close") {
    shell.eval(kReminderLabel, "window.__probeCloseSelf && window.__probeCloseSelf();");
  } else if (command == "show-bar") {
    show_mini_bar(shell);
  } else if (command == "hide-bar") {
    hide_mini_bar(shell);
  } else if (command == "exit") {
    app_state(shell).quitting.store(true);
    print_line("done exit");
    shell.request_exit(0);
    return;
  } else {
    print_line("error unknown command " + line);
  }
  print_line("done " + line);
}

// Polls the command file on the shell's timers; each command runs on the main thread.
void watch_commands(const std::weak_ptr<Shell>& weak, const std::string& path) {
  ShellPtr shell = weak.lock();
  if (!shell) return;
  shell->run_after(kPollMs, [weak, path] {
    ShellPtr shell = weak.lock();
    if (!shell) return;
    std::ifstream in(path);
    std::string text;
    if (in) {
      std::getline(in, text);
      in.close();
      std::error_code error;
      std::filesystem::remove(path, error);
    }
    if (text.empty()) {
      watch_commands(weak, path);
      return;
    }
    shell->run_on_main_thread([weak, path, text] {
      ShellPtr shell = weak.lock();
      if (!shell) return;
      run_command(*shell, text);
      watch_commands(weak, path);
    });
  });
}

Status open_other_window(Shell& shell) {
  WindowOptions options;
  options.label = "other";
  options.page = "other.html";
  options.title = "probe-other";
  options.inner_size = {1700, 950};
  options.position = LogicalPoint{40, 0};
  return shell.create_window(std::move(options));
}

Status setup(Shell& shell, const std::shared_ptr<AppState>& state) {
  if (!shell.manage(state)) return make_error("AppState registered twice");
  {
    std::lock_guard lock(state->store->mutex);
    add_plans(state->store->store);
    const char* bar_x = std::getenv("PROBE_MINIBAR_X");
    if (bar_x != nullptr) {
      Result<Json> value = parse_json(bar_x);
      if (!value.ok()) return make_error("PROBE_MINIBAR_X: " + value.error());
      merge_settings(state->store->store, Json{{"miniBarX", *value}});
    }
  }
  if (env_or("PROBE_OTHER_WINDOW", "1") != "0") {
    Status opened = open_other_window(shell);
    if (!opened.ok()) print_line("error other window: " + opened.error());
  }
  const std::string commands = env_or("PROBE_COMMANDS", "");
  if (commands.empty()) return make_error("PROBE_COMMANDS is not set");
  watch_commands(shell.weak_from_this(), commands);
  shell.run_after(kGiveUpMs, [weak = shell.weak_from_this()] {
    print_line("error no exit command within the time limit");
    if (ShellPtr shell = weak.lock()) shell->request_exit(3);
  });
  print_line("probe ready");
  return {};
}

const char* event_name(WindowEvent::Kind kind) {
  switch (kind) {
    case WindowEvent::Kind::kMoved: return "moved";
    case WindowEvent::Kind::kCloseRequested: return "close-requested";
    case WindowEvent::Kind::kDestroyed: return "destroyed";
  }
  return "?";
}

}  // namespace
}  // namespace vaskel

int main() {
  using namespace vaskel;
  std::ostringstream diagnostics;
  auto store = std::make_shared<GuardedStore>();
  store->store = load_store(diagnostics);
  if (!diagnostics.str().empty()) std::fprintf(stderr, "%s", diagnostics.str().c_str());
  std::shared_ptr<AppState> state = make_app_state(store);

  auto registry = std::make_shared<CommandRegistry>();
  for (Status registered : {register_reminder_commands(*registry), register_window_commands(*registry)}) {
    if (!registered.ok()) {
      std::fprintf(stderr, "popup_probe: %s\n", registered.error().c_str());
      return 1;
    }
  }
  CommandHandler dispatch = make_command_handler(registry);

  ShellConfig config;
  for (const EmbeddedFile& file : embedded_pages()) {
    config.pages.files.emplace(std::string(file.path), std::string(file.brotli_bytes));
  }
  config.pages.encoding = PageSet::Encoding::kBrotli;
  config.command_handler = [dispatch](Shell& shell, const CommandCall& call, const CommandResponder& reply) {
    if (call.name == "win_ready" || call.name == "reminder_ready") {
      // Whether the shell counts the calling page as loaded: events sent in answer to this
      // command reach the page only then.
      std::optional<WindowState> window = shell.window_state(call.window.value_or(""));
      print_line("command " + call.name + " " + call.window.value_or("-") +
                 " page_loaded=" + (window && window->page_loaded ? "true" : "false"));
    }
    if (call.name != "probe_log") return dispatch(shell, call, reply);
    const Json* kind = find_key(call.arguments, "kind");
    const Json* detail = find_key(call.arguments, "detail");
    print_line("page " + call.window.value_or("-") + " " +
               (kind != nullptr && kind->is_string() ? kind->get<std::string>() : "?") + " " +
               dump_compact(detail != nullptr ? *detail : Json(nullptr)));
    reply.resolve(nullptr);
    return true;
  };
  config.on_window_event = [](Shell& shell, WindowEvent& event) {
    if (event.kind == WindowEvent::Kind::kMoved) {
      print_line("moved " + event.label + " " + std::to_string(event.position.x) + " " +
                 std::to_string(event.position.y));
    } else {
      print_line(std::string("window-event ") + event_name(event.kind) + " " + event.label);
    }
    on_window_event(shell, event);
  };
  config.setup = [state](Shell& shell) { return setup(shell, state); };

  Result<ShellPtr> shell = build_gtk_shell(std::move(config));
  if (!shell.ok()) {
    std::fprintf(stderr, "popup_probe: %s\n", shell.error().c_str());
    return 1;
  }
  return (*shell)->run([](Shell& shell, RunEvent& event) { on_run_event(shell, event); });
}
