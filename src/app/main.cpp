// The process entry of the desktop program: builds the GTK shell with the embedded page set
// and opens the main window. Only built into the `vaskel` executable (vaskel_app globs this
// file too, without VASKEL_EXECUTABLE_MAIN, and gets an empty object).
#ifdef VASKEL_EXECUTABLE_MAIN

#include <cstdio>

#include "app/main_window.h"
#include "embedded_pages.h"
#include "shell/gtk/gtk_shell.h"

int main() {
  using namespace vaskel;
  ShellConfig config;
  for (const EmbeddedFile& file : embedded_pages()) {
    config.pages.files.emplace(std::string(file.path), std::string(file.brotli_bytes));
  }
  config.pages.encoding = PageSet::Encoding::kBrotli;
  config.setup = [](Shell& shell) {
    Status created = create_main_window(shell);
    if (!created.ok()) std::fprintf(stderr, "主窗口创建失败: %s\n", created.error().c_str());
    return created;
  };
  Result<ShellPtr> shell = build_gtk_shell(std::move(config));
  if (!shell.ok()) {
    std::fprintf(stderr, "[Vaskel] 启动失败：无法构建%s 应用：%s\n", kGtkShellName, shell.error().c_str());
    return 1;
  }
  return (*shell)->run({});
}

#endif
