// The desktop program as it starts for a user (single instance, the data folder's lock, the
// GTK shell, the embedded pages, the scheduler, the quit signals) with a load of plan changes
// streamed from inside its own main page, for the kill loop (kill_loop.py --program). Once
// the main page has started, the load script (kill_loop_web/test/kill_loop_load.js) sends
// add_plan, update_plan and delete_plan open loop through the page's command channel. Each of
// these calls is printed as it arrives, before it is dispatched, and its answer as it leaves,
// before the page sees it, with the wall-clock time:
//   load started RATE RUN            the page's load is running
//   call N COMMAND ARGS              ARGS: the call's argument object as JSON
//   answer N MS VALUE                MS: milliseconds since the epoch; VALUE: the answer's JSON
//   refused N TEXT
// Nothing else differs from the shipped program; this executable is built for the tests only.
// Usage: kill_loop_program RATE RUN [PLANS]   (changes a second; the start's number, used in
// titles; the size the plan list grows to, 3000 when not given)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "app/process_start.h"
#include "base/json.h"
#include "embedded_pages.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/page_set.h"

namespace {

using namespace vaskel;

constexpr std::int64_t kStartEveryMs = 250;

struct Load {
  int rate = 50;
  int run = 1;
  int hold_at = 3000;
  std::atomic<bool> started{false};
  std::atomic<std::uint64_t> calls{0};
};

// One whole line per call, flushed at once: the driver reads it even after a SIGKILL.
void print_line(std::string line) {
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  line += '\n';
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
}

std::int64_t wall_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool is_change(const std::string& name) {
  return name == "add_plan" || name == "update_plan" || name == "delete_plan";
}

// Taps the program's dispatch: the load's own start message, and every plan change of the
// main window with its answer.
CommandHandler tapped(CommandHandler dispatch, std::shared_ptr<Load> load) {
  return [dispatch = std::move(dispatch), load](Shell& shell, const CommandCall& call,
                                                 const CommandResponder& reply) {
    if (call.name == "kill_loop_started") {
      if (const Json* error = find_key(call.arguments, "error")) {
        print_line("load failed " + dump_compact(*error));
      } else {
        load->started.store(true);
        print_line("load started " + std::to_string(load->rate) + " " + std::to_string(load->run));
      }
      reply.resolve(nullptr);
      return true;
    }
    if (!is_change(call.name) || call.window != "main") return dispatch(shell, call, reply);
    const std::string number = std::to_string(++load->calls);
    print_line("call " + number + " " + call.name + " " + dump_compact(call.arguments));
    CommandResponder answer(
        [reply, number](Result<Json> value) {
          if (value.ok()) {
            print_line("answer " + number + " " + std::to_string(wall_ms()) + " " + dump_compact(*value));
            reply.resolve(std::move(*value));
          } else {
            print_line("refused " + number + " " + value.error());
            reply.reject(value.error());
          }
        },
        [reply, number](std::string text) {
          print_line("answer " + number + " " + std::to_string(wall_ms()) + " " + text);
          reply.resolve_json_text(std::move(text));
        });
    return dispatch(shell, call, answer);
  };
}

// Starts the load once the main page has finished its start-up; harmless when evaluated again.
std::string start_script(const Load& load) {
  return "(function () {\n"
         "  if (window.__KILL_LOOP__ || document.readyState !== 'complete' || !window.__VASKEL__ ||\n"
         "      !document.body || document.body.dataset.ready !== 'main') return;\n"
         "  window.__KILL_LOOP__ = true;\n"
         "  import('./test/kill_loop_load.js')\n"
         "    .then(function (load) { return load.startLoad({ rate: " + std::to_string(load.rate) +
         ", run: " + std::to_string(load.run) + ", holdAt: " + std::to_string(load.hold_at) + " }); })\n"
         "    .catch(function (error) {\n"
         "      window.__VASKEL__.invoke('kill_loop_started', { error: String(error && error.message || error) });\n"
         "    });\n"
         "})();";
}

void keep_starting(Shell& shell, std::shared_ptr<Load> load) {
  if (load->started.load()) return;
  (void)shell.eval("main", start_script(*load));
  shell.run_after(kStartEveryMs, [weak = shell.weak_from_this(), load] {
    if (ShellPtr shell = weak.lock()) keep_starting(*shell, load);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kill_loop_program RATE RUN [PLANS]\n");
    return 2;
  }
  auto load = std::make_shared<Load>();
  load->rate = std::max(1, std::atoi(argv[1]));
  load->run = std::atoi(argv[2]);
  if (argc > 3) load->hold_at = std::max(5, std::atoi(argv[3]));

  ProgramStart start;
  for (const EmbeddedFile& file : embedded_pages()) {
    start.pages.files.emplace(std::string(file.path), std::string(file.brotli_bytes));
  }
  start.pages.encoding = PageSet::Encoding::kBrotli;
  start.shell_name = kGtkShellName;
  start.build_shell = [load](ShellConfig config) {
    config.command_handler = tapped(std::move(config.command_handler), load);
    config.setup = [program_setup = std::move(config.setup), load](Shell& shell) {
      Status status = program_setup(shell);
      keep_starting(shell, load);
      return status;
    };
    return build_gtk_shell(std::move(config));
  };
  run_main(std::move(start));
}
