// The headless window shell: a real event loop on a thread of its own, windows that are only
// entries in the state cache, and a log of every operation and event. Tests drive it: they
// inject window events, page loads, tray clicks, commands and exit requests, script the
// monitors, the cursor, the dialog answers and launch at login, and read what the program did.
// Exit is captured instead of ending the process.
//
// Test-side calls may come from any thread but the loop's own (invoke and wait_idle block).
// The last reference must be dropped off the loop thread (the destructor joins it); a task
// that holds the handle is dropped by stop().
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/mutex.h"
#include "shell/shell.h"

namespace vaskel {

struct HeadlessOptions {
  // Not empty: build fails with this error text.
  std::string build_error;
  std::optional<Monitor> primary_monitor = Monitor{{0, 0}, {1920, 1080}, 1.0};
  // Every new window's page finishes loading right after creation (else the test says when).
  bool auto_finish_page_loads = false;
};

class HeadlessShell final : public Shell {
 public:
  static Result<std::shared_ptr<HeadlessShell>> build(ShellConfig config,
                                                      HeadlessOptions options = {});
  // A builder for code that takes a ShellBuilder (the process entry); `built` receives the
  // shell when the build succeeds.
  static ShellBuilder builder(HeadlessOptions options = {},
                              std::shared_ptr<HeadlessShell>* built = nullptr);
  ~HeadlessShell() override;

  std::string framework() const override { return "Headless 1"; }
  int run(RunEventCallback on_run_event) override;

  // ---- Loop control ------------------------------------------------------------------------
  // Runs run() on a new loop thread; returns once the setup callback has run.
  void start(RunEventCallback on_run_event = {});
  // Ends the loop without the run-loop callback, drops queued tasks and joins the thread.
  void stop();
  // Blocks until the queue is empty and no task runs (tasks posted by tasks included), or
  // the loop has ended.
  void wait_idle();
  // The exit code of an exit request that passed; none while the program runs.
  std::optional<int> exit_code() const;
  bool loop_ended() const;

  // ---- What the program did ----------------------------------------------------------------
  // One line per operation, e.g. "show main", "set_size main 1280x820",
  // "set_position main 10,20", "emit * data-changed null", "emit main drawer-error \"x\"",
  // "eval dayDrawer <script>", "create planEditor", "close reminder", "tray_menu tray",
  // "autostart on", "dialog_save <title>", "open <path>", "exit 0".
  std::vector<std::string> log() const;
  void clear_log();
  // Log lines that start with `prefix` ("emit ", "show main").
  std::vector<std::string> log_lines(std::string_view prefix) const;

  struct SentEvent {
    std::optional<std::string> target;  // none: all windows
    std::string name;
    Json payload;
    std::vector<std::string> recipients;  // labels of the loaded pages that received it
  };
  std::vector<SentEvent> events() const;
  // Events that the page of `label` received, in order: (name, payload).
  std::vector<std::pair<std::string, Json>> page_events(std::string_view label) const;
  // Scripts evaluated in the window `label`, in order (kept after the window is gone).
  std::vector<std::string> scripts(std::string_view label) const;
  // The options of the last window created with that label.
  std::optional<WindowOptions> created_options(std::string_view label) const;
  std::optional<TrayMenu> tray_menu(std::string_view id) const;
  std::optional<TrayOptions> tray_options(std::string_view id) const;
  std::vector<std::filesystem::path> opened_paths() const;
  struct DialogRequest {
    enum class Kind { kOpen, kSave };
    Kind kind;
    FileDialogOptions options;
  };
  std::vector<DialogRequest> dialogs() const;
  bool launch_at_login_state() const;

  // ---- Injection: handled on the loop, in order ------------------------------------------
  void inject_page_load(std::string label, PageLoad event);
  void finish_page_load(std::string label) { inject_page_load(std::move(label), PageLoad::kFinished); }
  // The user or the system moved the window (the cache follows, then kMoved).
  void inject_moved(std::string label, PhysicalPoint position);
  // The user closed the window with the system's close command.
  void inject_close_request(std::string label);
  // The system destroyed the window.
  void inject_destroyed(std::string label);
  void inject_tray_menu(std::string tray_id, std::string item_id);
  void inject_tray_icon(std::string tray_id, TrayIconEvent event);
  // An exit request the shell raises by itself (no exit code).
  void inject_exit_request();
  // A command from the page of `window` (none: not from a window), with the right invoke key.
  // Waits for the answer: the value, or the refusal text as the error.
  Result<Json> invoke(std::optional<std::string> window, std::string name,
                      Json arguments = Json::object());
  Result<Json> invoke_with_key(std::optional<std::string> window, std::string name,
                               Json arguments, std::string key);
  // Changes a window's cached state as the desktop would (the user maximised it...).
  void set_window_state(std::string label, std::function<void(WindowState&)> change);

  // ---- Scripted desktop --------------------------------------------------------------------
  void fail_next_window(std::string label, std::string error_text);
  void fail_next_tray(std::string error_text);
  void set_primary_monitor(std::optional<Monitor> monitor);
  // The monitor that new windows and this window report (none: no monitor found).
  void set_window_monitor(std::string label, std::optional<Monitor> monitor);
  void set_cursor(std::optional<PhysicalPoint> position);
  void set_left_button(std::optional<bool> down);
  // Answers for the next dialogs, in order; a dialog without an answer counts as cancelled.
  void queue_dialog_answer(Result<std::optional<std::filesystem::path>> answer);
  // Makes set_launch_at_login fail with this text (none: succeed).
  void set_launch_at_login_error(std::optional<std::string> error_text);
  void set_known_folder(KnownFolder folder, std::optional<std::filesystem::path> path);

  // ---- Shell services ----------------------------------------------------------------------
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
  std::optional<std::filesystem::path> known_folder(KnownFolder folder) const override;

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
  void refit_to_size_limits(const std::string& label);
  void do_set_position(const std::string& label, PhysicalPoint position) override;
  void do_eval(const std::string& label, const std::string& script) override;
  void do_close(const std::string& label) override;
  void do_deliver_event(const std::string& label, const std::string& event,
                        const std::string& payload_json) override;
  void do_emit(const std::optional<std::string>& target, const std::string& event,
               const Json& payload) override;
  Status do_create_tray(const TrayOptions& options) override;
  void do_set_tray_menu(const std::string& id, const TrayMenu& menu) override;
  void do_exit(int exit_code) override;

 private:
  HeadlessShell(ShellConfig config, HeadlessOptions options);
  void write_log(std::string line);
  Result<std::optional<std::filesystem::path>> next_dialog_answer(DialogRequest request);

  const bool auto_finish_page_loads_;

  // The loop.
  mutable Mutex loop_mutex_;
  std::condition_variable loop_wake_;
  std::condition_variable loop_idle_;
  std::deque<std::function<void()>> queue_ VASKEL_GUARDED_BY(loop_mutex_);
  bool busy_ VASKEL_GUARDED_BY(loop_mutex_) = false;
  bool stop_requested_ VASKEL_GUARDED_BY(loop_mutex_) = false;
  bool ended_ VASKEL_GUARDED_BY(loop_mutex_) = false;
  bool exit_requested_ VASKEL_GUARDED_BY(loop_mutex_) = false;  // (main thread writes)
  std::optional<int> exit_code_ VASKEL_GUARDED_BY(loop_mutex_);
  std::thread loop_thread_;                   // started and joined by the test thread

  // Records and scripted answers, never held while calling into the base class.
  mutable Mutex data_mutex_;
  std::vector<std::string> log_ VASKEL_GUARDED_BY(data_mutex_);
  std::vector<SentEvent> events_ VASKEL_GUARDED_BY(data_mutex_);
  std::map<std::string, std::vector<std::pair<std::string, Json>>, std::less<>> page_events_;
  std::map<std::string, std::vector<std::string>, std::less<>> scripts_ VASKEL_GUARDED_BY(data_mutex_);
  std::map<std::string, WindowOptions, std::less<>> created_ VASKEL_GUARDED_BY(data_mutex_);
  std::map<std::string, std::string, std::less<>> fail_windows_ VASKEL_GUARDED_BY(data_mutex_);
  std::optional<std::string> fail_tray_ VASKEL_GUARDED_BY(data_mutex_);
  std::map<std::string, TrayOptions, std::less<>> trays_ VASKEL_GUARDED_BY(data_mutex_);
  std::map<std::string, LogicalSize, std::less<>> restore_sizes_ VASKEL_GUARDED_BY(data_mutex_);
  std::optional<Monitor> primary_monitor_ VASKEL_GUARDED_BY(data_mutex_);
  std::map<std::string, std::optional<Monitor>, std::less<>> window_monitors_;  // data_mutex_
  std::optional<PhysicalPoint> cursor_ VASKEL_GUARDED_BY(data_mutex_) = PhysicalPoint{0, 0};
  std::optional<bool> left_button_ VASKEL_GUARDED_BY(data_mutex_) = false;
  std::deque<Result<std::optional<std::filesystem::path>>> dialog_answers_;  // data_mutex_
  std::vector<DialogRequest> dialogs_ VASKEL_GUARDED_BY(data_mutex_);
  std::vector<std::filesystem::path> opened_ VASKEL_GUARDED_BY(data_mutex_);
  std::optional<std::string> launch_error_ VASKEL_GUARDED_BY(data_mutex_);
  bool launch_at_login_ VASKEL_GUARDED_BY(data_mutex_) = false;
  std::map<KnownFolder, std::optional<std::filesystem::path>> known_folders_;  // data_mutex_
};

}  // namespace vaskel
