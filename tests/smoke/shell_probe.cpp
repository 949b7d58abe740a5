// The smoke test's program: the GTK shell with the real main window and a few test commands
// for the conformance page (tests/smoke/pages), which it opens in two windows. Prints
// "check NAME ok|fail DETAIL" lines and "probe done"; tests/smoke/run.sh reads them.
//
// Environment: PROBE_RUN (1, 2...), PROBE_STORAGE_VALUE (what conf-a stores), PROBE_PREVIOUS
// (what conf-a must find from the run before), PROBE_EXIT_WHEN_DONE (exit with code 0),
// PROBE_DIALOG_TRIGGER and PROBE_MAIN_TRIGGER (files run.sh writes to play the user).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/tray_menu.h"
#include "app/window_events.h"
#include "core/app_state.h"
#include "embedded_pages.h"
#include "shell/gtk/gtk_shell.h"
#include "windows/browser_args.h"
#include "windows/main_window.h"

namespace vaskel {
namespace {

std::string env_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}

void print_line(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

void check(const std::string& name, bool ok, const std::string& detail = "") {
  print_line("check " + name + (ok ? " ok" : " fail " + detail));
}

void watch_dialog_trigger(const std::weak_ptr<Shell>& weak);
void watch_main_trigger(const std::weak_ptr<Shell>& weak);

const Json kPingPayload = Json{{"n", 1}, {"text", "</script>\"'\xE2\x80\xA8${x}`"}};

// Everything here runs on the main thread (commands, window events).
struct Probe {
  std::set<std::string> ready;
  std::map<std::string, std::vector<std::pair<std::string, Json>>> records;
  bool finished = false;
  bool exit_when_done = env_or("PROBE_EXIT_WHEN_DONE", "") == "1";

  static Status open_conformance(Shell& shell, const std::string& label, int x) {
    Json probe = {{"role", label},
                  {"run", env_or("PROBE_RUN", "1")},
                  {"storageValue", env_or("PROBE_STORAGE_VALUE", "value")}};
    const char* previous = std::getenv("PROBE_PREVIOUS");
    probe["expectPrevious"] = previous != nullptr ? Json(previous) : Json(nullptr);
    WindowOptions options;
    options.label = label;
    options.page = "conformance.html";
    options.title = label;
    options.inner_size = {360, 240};
    options.position = LogicalPoint{static_cast<double>(x), 20};
    options.init_script = "window.__PROBE__ = " + dump_compact(probe) + ";";
    options.browser_args = webview_browser_args();
    return shell.create_window(std::move(options));
  }

  void on_ready(Shell& shell, const std::string& label, const Json& arguments) {
    if (const Json* list = find_key(arguments, "checks"); list != nullptr && list->is_array()) {
      for (const Json& item : *list) {
        std::string name = item.value("name", std::string("?"));
        check(name, item.value("ok", false), item.value("detail", std::string()));
      }
    }
    ready.insert(label);
    if (label == "conf-a") {
      // Opened only now, so that it reads what conf-a stored.
      Status opened = open_conformance(shell, "conf-b", 1500);
      if (!opened.ok()) check("probe:open-conf-b", false, opened.error());
    }
    if (ready.count("conf-a") && ready.count("conf-b")) {
      shell.emit("ping-all", kPingPayload);
      shell.emit_to("conf-b", "ping-one", "b-only");
      shell.emit("ping-end");
    }
  }

  void on_record(Shell& shell, const std::string& label, const Json& arguments) {
    std::string event = arguments.value("event", std::string());
    const Json* payload = find_key(arguments, "payload");
    records[label].emplace_back(event, payload != nullptr ? *payload : Json(nullptr));
    bool a_done = false, b_done = false;
    for (const auto& [name, value] : records["conf-a"]) a_done |= name == "ping-end";
    for (const auto& [name, value] : records["conf-b"]) b_done |= name == "ping-end";
    if (a_done && b_done && !finished) finish(shell);
  }

  void finish(Shell& shell) {
    finished = true;
    using Events = std::vector<std::pair<std::string, Json>>;
    Events expected_a = {{"ping-all", kPingPayload}, {"ping-end", nullptr}};
    Events expected_b = {{"ping-all", kPingPayload}, {"ping-one", "b-only"}, {"ping-end", nullptr}};
    auto text = [](const Events& events) {
      Json list = Json::array();
      for (const auto& [name, payload] : events) list.push_back({name, payload});
      return dump_compact(list);
    };
    check("events:to-all-and-one(conf-a)", records["conf-a"] == expected_a, text(records["conf-a"]));
    check("events:to-all-and-one(conf-b)", records["conf-b"] == expected_b, text(records["conf-b"]));
    // The main page never subscribed; its window stays open for the checks from outside.
    shell.request_close("conf-a");
    shell.request_close("conf-b");
    check_desktop_services(shell);
    check_fixed_window(shell, exit_when_done);
  }

  static void check_desktop_services(Shell& shell) {
    std::optional<Monitor> monitor = shell.primary_monitor();
    check("desktop:primary-monitor", monitor && monitor->size == PhysicalSize{1920, 1080} &&
                                         monitor->scale_factor == 1.0,
          monitor ? std::to_string(monitor->size.width) + "x" + std::to_string(monitor->size.height)
                  : "none");
    check("desktop:cursor", shell.cursor_position().has_value() && shell.left_button_down() == false);
    std::optional<Monitor> of_main = shell.monitor_of("main");
    check("desktop:monitor-of-main", of_main && of_main == monitor);

    // The tray icon builds with every kind of entry and takes a new menu.
    TrayOptions tray;
    tray.id = "tray";
    tray.tooltip = "Vaskel";
    tray.menu = {TrayMenuItem::item("open", "打开主界面"), TrayMenuItem::separator(),
                 TrayMenuItem::check("autostart", "开机自启", true), TrayMenuItem::item("quit", "退出")};
    tray.on_menu = [](Shell&, const std::string& item) { print_line("tray-menu " + item); };
    tray.on_icon = [](Shell&, TrayIconEvent event) {
      print_line(std::string("tray-icon ") +
                 (event == TrayIconEvent::kSecondaryActivation ? "secondary" : "other"));
    };
    Status tray_built = shell.create_tray(tray);
    check("tray:created", tray_built.ok() && shell.has_tray("tray"), tray_built.ok() ? "" : tray_built.error());
    const bool replaced = shell.set_tray_menu("tray", {TrayMenuItem::check("autostart", "开机自启", false)});
    check("tray:menu-replaced", replaced, replaced ? "" : "no tray icon");

    // Launch at login: the autostart entry appears with a quoted Exec line and goes again.
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path entry = std::filesystem::path(config_home != nullptr ? config_home : "") /
                                  "autostart" / "com.brenfal.tarnwick.desktop";
    Status enabled = shell.set_launch_at_login(true);
    std::ifstream in(entry);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Result<bool> state = shell.is_launch_at_login_enabled();
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string expected = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Vaskel\nExec=" + exe +
                           "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    check("autostart:enabled", enabled.ok() && state.ok() && *state && text == expected,
          enabled.ok() ? dump_compact(text) : enabled.error());
    Status disabled = shell.set_launch_at_login(false);
    state = shell.is_launch_at_login_enabled();
    check("autostart:disabled", disabled.ok() && state.ok() && !*state &&
                                    !std::filesystem::exists(entry));
  }

  // A window that is not resizable still follows set_size.
  static void check_fixed_window(Shell& shell, bool exit_when_done) {
    WindowOptions options;
    options.label = "fixed";
    options.page = "conformance_util.js";
    options.title = "fixed";
    options.inner_size = {300, 200};
    options.position = LogicalPoint{1500, 700};
    options.resizable = false;
    Status created = shell.create_window(options);
    check("fixed:created", created.ok(), created.ok() ? "" : created.error());
    std::weak_ptr<Shell> weak = shell.weak_from_this();
    shell.run_after(500, [weak, exit_when_done] {
      ShellPtr shell = weak.lock();
      if (!shell) return;
      shell->set_size("fixed", {420, 260});
      shell->run_after(700, [weak, exit_when_done] {
        ShellPtr shell = weak.lock();
        if (!shell) return;
        std::optional<PhysicalSize> size = shell->inner_size("fixed");
        check("fixed:follows-set-size", size == PhysicalSize{420, 260},
              size ? std::to_string(size->width) + "x" + std::to_string(size->height) : "none");
        shell->request_close("fixed");
        check("windows:closed", !shell->has_window("conf-a") && !shell->has_window("conf-b"));
        print_line("probe done");
        if (exit_when_done) {
          shell->request_exit(0);
        } else {
          watch_dialog_trigger(weak);
          watch_main_trigger(weak);
        }
      });
    });
  }
};

// Each time the file PROBE_DIALOG_TRIGGER appears, removes it and runs a save dialog on the
// main thread; prints "dialog-result PATH" or "dialog-result none". run.sh plays the user.
void watch_dialog_trigger(const std::weak_ptr<Shell>& weak) {
  ShellPtr shell = weak.lock();
  const char* trigger = std::getenv("PROBE_DIALOG_TRIGGER");
  if (!shell || trigger == nullptr) return;
  shell->run_after(100, [weak, path = std::string(trigger)] {
    ShellPtr shell = weak.lock();
    if (!shell) return;
    std::error_code error;
    if (!std::filesystem::remove(path, error)) {
      watch_dialog_trigger(weak);
      return;
    }
    shell->run_on_main_thread([weak] {
      ShellPtr shell = weak.lock();
      if (!shell) return;
      FileDialogOptions options;
      options.title = "probe-save";
      options.filters = {{"JSON 文件", {"json"}}, {"全部文件", {"*"}}};
      const char* folder = std::getenv("PROBE_DIALOG_FOLDER");
      if (folder != nullptr) options.start_folder = std::filesystem::path(folder);
      options.proposed_name = "plans-export";
      auto chosen = shell->save_file_dialog(options);
      if (!chosen.ok()) {
        print_line("dialog-result error " + chosen.error());
      } else {
        print_line("dialog-result " + (chosen->has_value() ? (*chosen)->string() : std::string("none")));
      }
      watch_dialog_trigger(weak);
    });
  });
}

// Each time the file PROBE_MAIN_TRIGGER appears, removes it and does to the main window what
// the program does for what the file names: "maximize" (the title bar's maximise button),
// "close" (the close button, which hides main to the tray while closeAction is not "quit") or
// "open" (the tray's "打开主界面"). Prints "main-action NAME" once done.
void watch_main_trigger(const std::weak_ptr<Shell>& weak) {
  ShellPtr shell = weak.lock();
  const char* trigger = std::getenv("PROBE_MAIN_TRIGGER");
  if (!shell || trigger == nullptr) return;
  shell->run_after(100, [weak, path = std::string(trigger)] {
    ShellPtr shell = weak.lock();
    if (!shell) return;
    std::ifstream in(path);
    std::string action;
    std::getline(in, action);
    std::error_code error;
    if (action.empty() || !std::filesystem::remove(path, error)) {
      watch_main_trigger(weak);
      return;
    }
    shell->run_on_main_thread([weak, action] {
      ShellPtr shell = weak.lock();
      if (!shell) return;
      if (action == "maximize") shell->maximize(kMainLabel);
      else if (action == "close") close_main_window(*shell);
      else if (action == "open") on_tray_menu_event(*shell, std::string(kTrayOpenItem));
      print_line("main-action " + action);
      watch_main_trigger(weak);
    });
  });
}

// Polls the shell's cache until main is visible: it must never be visible before its page
// has finished loading.
void watch_main(const std::weak_ptr<Shell>& weak, bool seen_loaded) {
  ShellPtr shell = weak.lock();
  if (!shell) return;
  shell->run_after(5, [weak, seen_loaded] {
    ShellPtr shell = weak.lock();
    if (!shell) return;
    std::optional<WindowState> state = shell->window_state("main");
    bool loaded = seen_loaded;
    if (state && state->page_loaded && !loaded) {
      print_line("page-finished main");
      loaded = true;
    }
    if (state && state->visible) {
      check("main:visible-only-after-load", loaded, "visible before its page finished loading");
      return;
    }
    watch_main(weak, loaded);
  });
}

}  // namespace
}  // namespace vaskel

int main() {
  using namespace vaskel;
  auto probe = std::make_shared<Probe>();
  ShellConfig config;
  for (const EmbeddedFile& file : embedded_pages()) {
    config.pages.files.emplace(std::string(file.path), std::string(file.brotli_bytes));
  }
  config.command_handler = [probe](Shell& shell, const CommandCall& call, const CommandResponder& reply) {
    std::string label = call.window.value_or("");
    if (call.name == "echo") {
      reply.resolve(call.arguments);
    } else if (call.name == "answer_null") {
      reply.resolve(nullptr);
    } else if (call.name == "refuse") {
      reply.reject("请求被拒绝：测试");
    } else if (call.name == "who_am_i") {
      reply.resolve(label);
    } else if (call.name == "ready") {
      reply.resolve(nullptr);
      probe->on_ready(shell, label, call.arguments);
    } else if (call.name == "record") {
      reply.resolve(nullptr);
      probe->on_record(shell, label, call.arguments);
    } else {
      return false;
    }
    return true;
  };
  config.on_window_event = [](Shell&, WindowEvent& event) {
    if (event.kind == WindowEvent::Kind::kDestroyed) print_line("window-event destroyed " + event.label);
  };
  config.setup = [](Shell& shell) {
    // The program's state with default settings (closeAction unset: closing hides to the tray).
    shell.manage(make_app_state(std::make_shared<GuardedStore>()));
    Status created = create_main_window(shell);
    check("main:created", created.ok(), created.ok() ? "" : created.error());
    watch_main(shell.weak_from_this(), false);
    // A frameless, resizable window whose page marks a drag region; run.sh drags it.
    WindowOptions drag;
    drag.label = "drag";
    drag.page = "drag.html";
    drag.title = "probe-drag";
    drag.inner_size = {300, 200};
    drag.position = LogicalPoint{40, 800};
    drag.decorations = false;
    Status dragged = shell.create_window(drag);
    check("probe:open-drag", dragged.ok(), dragged.ok() ? "" : dragged.error());
    Status opened = Probe::open_conformance(shell, "conf-a", 1500);
    check("probe:open-conf-a", opened.ok(), opened.ok() ? "" : opened.error());
    // A run that hangs reports it and ends.
    shell.run_after(45000, [weak = shell.weak_from_this()] {
      check("probe:finished-in-time", false, "no result after 45 s");
      if (ShellPtr shell = weak.lock()) shell->request_exit(3);
    });
    return Status{};
  };
  Result<ShellPtr> shell = build_gtk_shell(std::move(config));
  if (!shell.ok()) {
    std::fprintf(stderr, "shell_probe: %s\n", shell.error().c_str());
    return 1;
  }
  // Exit requests without a code (the last window gone) are refused, as the program does.
  return (*shell)->run([](Shell&, RunEvent& event) {
    if (event.kind == RunEvent::Kind::kExitRequested && !event.exit_code) event.prevent_exit();
  });
}
