// The process entry of the desktop program: the GTK shell with the embedded page set, started
// through the program's own start (single instance, setup, tray, quitting).

#include <string>
#include <utility>

#include "app/process_start.h"
#include "embedded_pages.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/page_set.h"

int main() {
  using namespace vaskel;
  ProgramStart start;
  for (const EmbeddedFile& file : embedded_pages()) {
    start.pages.files.emplace(std::string(file.path), std::string(file.brotli_bytes));
  }
  start.pages.encoding = PageSet::Encoding::kBrotli;
  // The window and tray icon is one of the page assets; without it the desktop's default shows.
  if (auto icon = start.pages.files.find("/assets/icon.png"); icon != start.pages.files.end()) {
    if (Result<std::string> png = decompress_brotli(icon->second); png.ok()) start.icon_png = std::move(*png);
  }
  start.build_shell = build_gtk_shell;
  start.shell_name = kGtkShellName;
  // Ends the process: the loop's exit code, 0 after a hand-over, 1 without a shell.
  run_main(std::move(start));
}
