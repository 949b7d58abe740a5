// The bridge conformance suite in a real WebKitGTK web view: the desktop shell with the
// program's commands and setup step, and one more window showing bridge-test.html, whose
// suite runs by itself and hands its checks to the command "bridge_report". Prints one line
// "check NAME ok|fail|pending DETAIL" a check and "bridge done", then quits as the tray does.
// tests/pages/gtk/run.sh runs it under Xvfb with its own XDG_DATA_HOME.
#include <cstdio>
#include <string>

#include "app/process_start.h"
#include "app/quit.h"
#include "app/setup.h"
#include "app/window_events.h"
#include "base/json.h"
#include "commands/dispatcher.h"
#include "embedded_pages.h"
#include "shell/gtk/gtk_shell.h"

namespace {

using namespace vaskel;

constexpr std::int64_t kGiveUpMs = 60000;

void print_line(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

void report(Shell& shell, const Json& arguments) {
  const Json* checks = find_key(arguments, "checks");
  if (checks && checks->is_array()) {
    for (const Json& check : *checks) {
      std::string verdict = check.value("pending", false) ? "pending"
                            : check.value("ok", false)    ? "ok"
                                                          : "fail";
      print_line("check gtk:" + check.value("name", std::string("?")) + " " + verdict + " " +
                 check.value("detail", std::string()));
    }
  }
  print_line("bridge done");
  quit_from_tray(shell);
}

}  // namespace

int main() {
  register_program_commands(command_registry());
  ShellConfig config;
  for (const EmbeddedFile& file : embedded_pages()) {
    config.pages.files.emplace(std::string(file.path), std::string(file.brotli_bytes));
  }
  config.command_handler = [](Shell& shell, const CommandCall& call, const CommandResponder& reply) {
    if (call.name != "bridge_report") return dispatch_command(shell, call, reply);
    reply.resolve(nullptr);
    shell.run_on_main_thread([&shell, arguments = call.arguments] { report(shell, arguments); });
    return true;
  };
  SetupCallback program_setup = make_setup_callback({program_scheduler(), nullptr});
  config.setup = [program_setup](Shell& shell) {
    Status status = program_setup(shell);
    WindowOptions options;
    options.label = "bridgeTest";
    options.page = "bridge-test.html";
    options.title = "bridge-test";
    options.inner_size = {480, 320};
    options.init_script = "window.__BRIDGE_SUITE_AUTORUN__ = {report: 'bridge_report'};";
    Status opened = shell.create_window(std::move(options));
    if (!opened) print_line("check gtk:open-window fail " + opened.error());
    shell.run_after(kGiveUpMs, [weak = shell.weak_from_this()] {
      print_line("check gtk:finished-in-time fail no report after 60 s");
      if (ShellPtr shell = weak.lock()) shell->request_exit(3);
    });
    return status;
  };
  config.on_window_event = on_window_event;
  Result<ShellPtr> shell = build_gtk_shell(std::move(config));
  if (!shell) {
    std::fprintf(stderr, "bridge_gtk: %s\n", shell.error().c_str());
    return 1;
  }
  end_process((*shell)->run(on_run_event));
}
