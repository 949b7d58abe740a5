// The browser shell, a test backend of the window shell: the real back end runs on its event
// loop while every window's page is shown by Chromium, which a test fixture drives. Pages are
// served from the embedded page set on 127.0.0.1; the command channel and events travel over
// a WebSocket guarded by the invoke key and an Origin check (page_server.h).
//
// The fixture talks to the shell through the process's standard streams, one JSON object a
// line. The shell writes: {type: "ready", origin} once it serves; {type: "window", label, url,
// init} when the back end creates a window (the fixture opens url with the init script);
// {type: "loaded", label} once the shell counts that window's page as loaded;
// {type: "op", label, op} for every window operation; {type: "eval", label, script} for a
// script that is not a page-hook call; {type: "closed", label}; {type: "dialog", kind, title};
// {type: "exit", code}. It reads: {op: "exit"} (the program's quit); {op: "dialog_answer", path} (a text, or null
// for a cancelled dialog), answers for the next file dialogs in order; {op: "create_window",
// label, page} for test pages; {op: "emit", event, payload, target} sends an event as the back
// end would (target: a window label, or absent for all windows); {op: "eval", label, script}
// evaluates a script in a window as the back end would; {op: "launch_at_login_error", error}
// makes launch at login fail with that text (null: succeed again). End of input counts as
// {op: "exit"}.
//
// The desktop is the headless shell's stand-in: one 1920 by 1080 monitor at scale 1, no
// cursor movement, launch at login kept in memory.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/mutex.h"
#include "shell/browser/page_server.h"
#include "shell/shell.h"

namespace vaskel::browser {

class BrowserShell final : public Shell {
 public:
  // Writes one announcement line; the default writes to standard output.
  using Announce = std::function<void(const Json& line)>;
  // How the program ends itself (the tray's "退出"), run on the main thread for {op: "exit"}.
  using Quit = std::function<void(Shell& shell)>;
  static Result<std::shared_ptr<BrowserShell>> build(ShellConfig config, Quit quit, Announce announce = {});
  ~BrowserShell() override;

  std::string framework() const override { return "Chromium (browser shell)"; }
  int run(RunEventCallback on_run_event) override;

  // "http://127.0.0.1:PORT"
  std::string origin() const;
  // One control line from the fixture (see above); any thread.
  void handle_control_line(const std::string& line);
  // Runs the program's quit on the main thread; any thread.
  void quit();
  // Stops serving; the loop must have ended. Idempotent.
  void stop_server();

  Status set_launch_at_login(bool enabled) override;
  Result<bool> is_launch_at_login_enabled() const override;
  Result<std::optional<std::filesystem::path>> open_file_dialog(
      const FileDialogOptions& options) override;
  Result<std::optional<std::filesystem::path>> save_file_dialog(
      const FileDialogOptions& options) override;
  Status open_with_default_handler(const std::filesystem::path& path) override;
  std::optional<Monitor> primary_monitor() const override;
  std::optional<PhysicalPoint> cursor_position() const override;
  std::optional<bool> left_button_down() const override;

 protected:
  bool post_to_main(std::function<void()> task) override;
  Status do_create_window(const WindowOptions& options) override;
  void do_show(const std::string& label) override;
  void do_hide(const std::string& label) override;
  void do_focus(const std::string& label) override;
  void do_minimize(const std::string& label) override;
  void do_unminimize(const std::string& label) override;
  void do_maximize(const std::string& label) override;
  void do_unmaximize(const std::string& label) override;
  void do_start_system_move(const std::string& label) override;
  void do_set_size(const std::string& label, LogicalSize size) override;
  void do_set_min_size(const std::string& label, std::optional<LogicalSize> size) override;
  void do_set_max_size(const std::string& label, std::optional<LogicalSize> size) override;
  void do_set_position(const std::string& label, PhysicalPoint position) override;
  void do_eval(const std::string& label, const std::string& script) override;
  void do_close(const std::string& label) override;
  void do_deliver_event(const std::string& label, const std::string& event,
                        const std::string& payload_json) override;
  Status do_create_tray(const TrayOptions& options) override;
  void do_set_tray_menu(const std::string& id, const TrayMenu& menu) override;
  void do_exit(int exit_code) override;

 private:
  BrowserShell(ShellConfig config, Quit quit, Announce announce);
  void announce_op(const std::string& label, std::string op);
  void on_text(const PageServer::ConnectionPtr& connection, std::string text);
  void on_close(const PageServer::ConnectionPtr& connection);
  std::optional<std::string> page_bytes(const std::string& path);
  Result<std::optional<std::filesystem::path>> next_dialog_answer(std::string kind,
                                                                 const FileDialogOptions& options);
  PageServer::ConnectionPtr connection_for(const std::string& label);

  Quit quit_;
  Announce announce_;
  std::unique_ptr<PageServer> server_;

  Mutex loop_mutex_;
  std::condition_variable loop_wake_;
  std::deque<std::function<void()>> queue_ VASKEL_GUARDED_BY(loop_mutex_);
  bool ended_ VASKEL_GUARDED_BY(loop_mutex_) = false;
  std::optional<int> exit_code_ VASKEL_GUARDED_BY(loop_mutex_);

  Mutex connections_mutex_;
  // Label each greeted connection speaks for, and the current page connection of a label.
  std::map<const PageServer::Connection*, std::string> labels_;             // connections_mutex_
  std::map<std::string, PageServer::ConnectionPtr, std::less<>> windows_;   // connections_mutex_

  mutable Mutex data_mutex_;
  std::map<std::string, std::string, std::less<>> decoded_pages_ VASKEL_GUARDED_BY(data_mutex_);
  std::deque<std::optional<std::filesystem::path>> dialog_answers_ VASKEL_GUARDED_BY(data_mutex_);
  bool launch_at_login_ VASKEL_GUARDED_BY(data_mutex_) = false;
  // Set by the control op "launch_at_login_error": every switch fails with this text.
  std::optional<std::string> launch_at_login_error_ VASKEL_GUARDED_BY(data_mutex_);
};

}  // namespace vaskel::browser
