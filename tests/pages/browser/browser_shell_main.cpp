// vaskel_browser_shell: the program on the browser shell, for the page tests. Never shipped.
//   vaskel_browser_shell                  serve; talk to the fixture on stdin and stdout
//   vaskel_browser_shell --command-table  print the command table as JSON and exit
// Without XDG_DATA_HOME it keeps its data in a temporary folder of its own, removed at exit,
// so that it never touches a user's data.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "app/process_start.h"
#include "app/quit.h"
#include "app/setup.h"
#include "app/window_events.h"
#include "base/json.h"
#include "core/command_table.h"
#include "core/dispatcher.h"
#include "embedded_pages.h"
#include "shell/browser/browser_shell.h"

namespace {

int print_command_table() {
  vaskel::Json table = vaskel::Json::array();
  for (const vaskel::CommandInfo& command : vaskel::command_table()) {
    table.push_back({{"name", std::string(command.name)},
                     {"bridge_method", std::string(command.bridge_method)}});
  }
  std::cout << vaskel::dump_compact(table) << "\n";
  return 0;
}

vaskel::PageSet embedded_page_set() {
  vaskel::PageSet pages;
  pages.encoding = vaskel::PageSet::Encoding::kBrotli;
  for (const vaskel::EmbeddedFile& file : vaskel::embedded_pages()) {
    pages.files.emplace(std::string(file.path), std::string(file.brotli_bytes));
  }
  return pages;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--command-table") return print_command_table();

  std::filesystem::path own_data;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (!data_home || !*data_home) {
    char pattern[] = "/tmp/vaskel-browser-XXXXXX";
    if (!mkdtemp(pattern)) {
      std::perror("vaskel_browser_shell: mkdtemp");
      return 1;
    }
    own_data = pattern;
    setenv("XDG_DATA_HOME", pattern, 1);
  }

  // The program's own commands, setup step and window and run-loop callbacks; only the
  // single-instance handshake is left out, so that test sessions can run side by side.
  vaskel::ShellConfig config =
      vaskel::program_shell_config(embedded_page_set(), {vaskel::program_scheduler(), nullptr});
  auto built = vaskel::browser::BrowserShell::build(std::move(config), vaskel::quit_from_tray);
  if (!built) {
    std::cerr << "[Vaskel] " << built.error() << "\n";
    return 1;
  }
  std::shared_ptr<vaskel::browser::BrowserShell> shell = *built;

  // Control lines from the fixture; the end of input quits as the tray's "退出" does.
  std::thread([shell] {
    std::string line;
    while (std::getline(std::cin, line)) shell->handle_control_line(line);
    shell->quit();
  }).detach();

  int code = shell->run(vaskel::on_run_event);
  shell->stop_server();
  if (!own_data.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(own_data, ignored);
  }
  std::fflush(stdout);
  // The control thread may still block on standard input: end without unwinding it.
  _exit(code);
}
