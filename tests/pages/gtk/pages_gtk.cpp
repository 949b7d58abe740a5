// The pages' in-page smoke suites in a real WebKitGTK web view: the desktop shell with the
// program's commands and setup step. A suite runs inside one window, either a window the
// program opens itself (the main window) or one this runner opens on a test page. The
// runner evaluates the suite's entry (test/smoke/run.js) in that window until the page has
// loaded and the suite says it started, then prints what the suite reports, one line
// "check gtk:SUITE:NAME ok|fail|pending DETAIL" a check and "smoke done", and quits as the
// tray does. tests/pages/gtk/run.sh runs it under Xvfb with its own XDG_DATA_HOME.
// Usage: pages_gtk SUITE LABEL PAGE program|open [RUN]
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/process_start.h"
#include "app/quit.h"
#include "app/setup.h"
#include "app/window_events.h"
#include "base/json.h"
#include "core/dispatcher.h"
#include "embedded_pages.h"
#include "shell/gtk/gtk_shell.h"

namespace {

using namespace vaskel;

constexpr std::int64_t kGiveUpMs = 90000;
constexpr std::int64_t kStartEveryMs = 250;

struct Suite {
  std::string name;
  std::string label;  // the window the suite runs in
  std::string page;   // the page that window shows
  bool open = false;  // the runner opens the window (else the program does)
  int run = 1;        // which run of the suite this is, for suites that span restarts
};

void print_line(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

// The one list of the commands still expected to be missing
// (tests/support/unregistered_commands.json), for the suites' checks of unknown commands.
Json unregistered_commands() {
  std::ifstream in(std::string(VASKEL_SOURCE_DIR) + "/tests/support/unregistered_commands.json");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Result<Json> listed = parse_json(text);
  if (listed && listed->contains("commands")) return listed->at("commands");
  print_line("check gtk:unregistered-list fail cannot read tests/support/unregistered_commands.json");
  return Json::array();
}

// Starts the suite once the window shows its page and has finished loading; harmless when
// evaluated again, or too early in a window still on its previous document.
std::string start_script(const Suite& suite) {
  return "(function () {\n"
         "  var page = " + dump_compact(Json("/" + suite.page)) + ";\n"
         "  if (window.__SMOKE_STARTED__ || location.pathname !== page ||\n"
         "      document.readyState !== 'complete' || !window.__VASKEL__) return;\n"
         "  window.__SMOKE_STARTED__ = true;\n"
         "  import('./test/smoke/run.js')\n"
         "    .then(function (entry) { return entry.runSmoke(" + dump_compact(Json(suite.name)) +
         ", " + std::to_string(suite.run) + ", " + dump_compact(unregistered_commands()) + "); })\n"
         "    .catch(function (error) {\n"
         "      window.__VASKEL__.invoke('smoke_report', { checks: [{ name: 'suite-loads', ok: false,\n"
         "        detail: String(error && error.message || error) }] });\n"
         "    });\n"
         "})();";
}

void report(Shell& shell, const Suite& suite, const Json& arguments) {
  const Json* checks = find_key(arguments, "checks");
  if (checks && checks->is_array()) {
    for (const Json& check : *checks) {
      std::string verdict = check.value("pending", false) ? "pending"
                            : check.value("ok", false)    ? "ok"
                                                          : "fail";
      std::string detail = check.value("detail", std::string());
      for (char& c : detail) {
        if (c == '\n' || c == '\r') c = ' ';
      }
      print_line("check gtk:" + suite.name + ":" + check.value("name", std::string("?")) + " " +
                 verdict + " " + detail);
    }
  }
  print_line("smoke done");
  quit_from_tray(shell);
}

// Evaluates the start script every kStartEveryMs until the suite has started.
void keep_starting(Shell& shell, std::shared_ptr<const Suite> suite,
                   std::shared_ptr<std::atomic<bool>> started) {
  if (started->load()) return;
  (void)shell.eval(suite->label, start_script(*suite));
  shell.run_after(kStartEveryMs, [weak = shell.weak_from_this(), suite, started] {
    if (ShellPtr shell = weak.lock()) keep_starting(*shell, suite, started);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: pages_gtk SUITE LABEL PAGE program|open [RUN]\n");
    return 2;
  }
  auto suite = std::make_shared<Suite>();
  suite->name = argv[1];
  suite->label = argv[2];
  suite->page = argv[3];
  suite->open = std::string(argv[4]) == "open";
  if (argc > 5) suite->run = std::atoi(argv[5]);
  auto started = std::make_shared<std::atomic<bool>>(false);

  PageSet pages;
  for (const EmbeddedFile& file : embedded_pages()) {
    pages.files.emplace(std::string(file.path), std::string(file.brotli_bytes));
  }
  // The program's configuration, with two more commands and, for a test page, one more window.
  ShellConfig config = program_shell_config(std::move(pages), {program_scheduler(), nullptr});
  config.command_handler = [suite, started](Shell& shell, const CommandCall& call,
                                            const CommandResponder& reply) {
    if (call.name == "smoke_started") {
      started->store(true);
      reply.resolve(nullptr);
      return true;
    }
    if (call.name != "smoke_report") return dispatch_command(shell, call, reply);
    reply.resolve(nullptr);
    shell.run_on_main_thread([&shell, suite, arguments = call.arguments] {
      report(shell, *suite, arguments);
    });
    return true;
  };
  config.setup = [program_setup = config.setup, suite, started](Shell& shell) {
    Status status = program_setup(shell);
    if (suite->open) {
      WindowOptions options;
      options.label = suite->label;
      options.page = suite->page;
      options.title = suite->label;
      options.inner_size = {480, 320};
      Status opened = shell.create_window(std::move(options));
      if (!opened) print_line("check gtk:" + suite->name + ":open-window fail " + opened.error());
    }
    keep_starting(shell, suite, started);
    shell.run_after(kGiveUpMs, [weak = shell.weak_from_this(), suite] {
      print_line("check gtk:" + suite->name + ":finished-in-time fail no report after 90 s");
      if (ShellPtr shell = weak.lock()) shell->request_exit(3);
    });
    return status;
  };
  Result<ShellPtr> shell = build_gtk_shell(std::move(config));
  if (!shell) {
    std::fprintf(stderr, "pages_gtk: %s\n", shell.error().c_str());
    return 1;
  }
  end_process((*shell)->run(on_run_event));
}
