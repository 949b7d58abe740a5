// The window shell: the one seam between the program and the desktop. A Shell runs the event
// loop on its main thread and owns the windows (each a web view showing a page of the
// embedded page set, known by a unique label), the tray icon, the command channel from the
// pages, events to the pages, file dialogs and launch at login.
//
// Thread rules, the same for every backend (they are implemented here, in the base class):
// - Window operations (show, hide, focus, sizes, positions, minimise, maximise, system move,
//   close request, script evaluation) and events may be called from any thread and never wait
//   for the main thread. On the main thread they run at once; from another thread they are
//   posted to the main thread in call order, fire and forget. They answer false only when no
//   window has the label at the time of the call (or the loop has ended).
// - Queries answer from the shell's per-window state cache under the shell's own mutex and
//   never wait for the main thread. From another thread they may lag behind operations still
//   queued. So a window call is safe while the store lock is held.
// - create_window and create_tray from another thread wait until the main thread has done it.
// - Every callback (command handler, window events, page-load hooks, tray callbacks, the
//   run-loop callback, the setup) runs on the main thread, from the event loop, never from
//   inside a shell call.
// - The shell's mutex is the innermost lock of the program: it is never held while a
//   callback, a backend primitive or a task runs.
// A backend overrides the do_* primitives (main thread only), post_to_main and run(), which
// calls begin_run() on the loop's thread and then serves tasks until do_exit; it keeps the
// cache right with update_window_state and tells what happened through the report_* calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <typeindex>
#include <vector>

#include "base/json.h"
#include "base/mutex.h"
#include "base/result.h"
#include "shell/shell_types.h"
#include "shell/timers.h"

namespace vaskel {

class Shell;
// The application handle: copies may be kept by threads and slots for as long as they need.
using ShellPtr = std::shared_ptr<Shell>;

// A window event, given to the window-event callback.
struct WindowEvent {
  enum class Kind { kMoved, kCloseRequested, kDestroyed };
  Kind kind = Kind::kMoved;
  std::string label;
  PhysicalPoint position;  // kMoved: the new outer position

  // kCloseRequested only: keeps the window open.
  void prevent_close() { close_prevented = true; }
  bool close_prevented = false;
};

// A run-loop event, given to the run-loop callback.
struct RunEvent {
  enum class Kind { kReady, kExitRequested };
  Kind kind = Kind::kReady;
  // kExitRequested: the code the program asked to end with; none when the shell raised the
  // request by itself (for example after its last window closed).
  std::optional<int> exit_code;

  void prevent_exit() { exit_prevented = true; }
  bool exit_prevented = false;
};

// One command from a page, as the dispatcher receives it (the invoke key already verified).
struct CommandCall {
  std::string name;
  Json arguments = Json::object();    // the argument object; {} when the page sent none
  std::optional<std::string> window;  // label of the calling window; none when not a window
};

// The way to answer one command. Copies share one answer: the first resolve or reject wins,
// later ones are ignored. Any thread. A call never answered resolves with null when the last
// copy goes away, so that no page waits for ever.
class CommandResponder {
 public:
  using Sink = std::function<void(Result<Json> answer)>;
  // Takes an answer that is already a JSON text, to be sent as it stands.
  using TextSink = std::function<void(std::string json_text)>;
  explicit CommandResponder(Sink sink, TextSink text_sink = nullptr);
  void resolve(Json answer) const;
  // Resolves with the value that `json_text` (a complete JSON text) holds: a shell that writes
  // its reply frame as text splices it in unescaped, through the text sink; a responder
  // without one hands it to the sink as the JSON string it also is.
  void resolve_json_text(std::string json_text) const;
  void reject(std::string error_text) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// True when the handler took the call (and answers it, now or later through the responder);
// false leaves it unhandled and the shell refuses it with command_not_found_text.
using CommandHandler =
    std::function<bool(Shell& shell, const CommandCall& call, const CommandResponder& reply)>;
using SetupCallback = std::function<Status(Shell& shell)>;
using WindowEventCallback = std::function<void(Shell& shell, WindowEvent& event)>;
using RunEventCallback = std::function<void(Shell& shell, RunEvent& event)>;
// The page of window `label` subscribed to `event` (the page runtime says so after the listener
// is in place, so anything sent to that window now reaches it).
using PageListenCallback =
    std::function<void(Shell& shell, const std::string& label, const std::string& event)>;

struct LaunchAtLoginOptions {
  std::vector<std::string> extra_arguments;  // after the program's own path
};

// What a shell is built with.
struct ShellConfig {
  ShellIdentity identity;
  PageSet pages;
  CommandHandler command_handler;
  SetupCallback setup;  // run once on the main thread before the loop serves events
  WindowEventCallback on_window_event;
  PageListenCallback on_page_listen;
  LaunchAtLoginOptions launch_at_login;
  std::shared_ptr<Timers> timers;  // none: real-time timers
};

// Builds a backend. The desktop program passes the GTK builder, tests the headless one.
using ShellBuilder = std::function<Result<ShellPtr>(ShellConfig config)>;

// The shell's refusal texts for commands (they name the command, the key, and the mismatch).
std::string command_not_found_text(std::string_view command);
std::string missing_argument_text(std::string_view command, std::string_view key);
std::string wrong_argument_kind_text(std::string_view command, std::string_view key,
                                     std::string_view mismatch);
std::string not_a_window_text(std::string_view command);
std::string missing_state_text(std::string_view command, std::string_view state);
std::string invalid_invoke_key_text(std::string_view command);

class Shell : public std::enable_shared_from_this<Shell> {
 public:
  virtual ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  ShellPtr handle() { return shared_from_this(); }
  const ShellIdentity& identity() const { return config_.identity; }
  const PageSet& pages() const { return config_.pages; }
  // The shell's name and major version, for the about box ("WebKitGTK 4.1").
  virtual std::string framework() const = 0;

  // ---- Event loop --------------------------------------------------------------------------
  // Runs the loop on the calling thread, which becomes the main thread: the setup callback
  // first, then events until an exit request passes. Returns the exit code. Once per shell.
  virtual int run(RunEventCallback on_run_event) = 0;
  // Any thread: queues `task` for the main thread, in call order. False (and the task
  // dropped) once the loop has ended.
  bool run_on_main_thread(std::function<void()> task);
  bool is_main_thread() const;
  // Any thread: asks the loop to end. Goes through the run-loop callback, which may refuse;
  // when it passes, the windows close and run() returns exit_code (0 when none).
  // False when the request could not be delivered (the loop has ended).
  bool request_exit(std::optional<int> exit_code = std::nullopt);

  // ---- Time --------------------------------------------------------------------------------
  Timers& timers() { return *timers_; }
  // Runs `task` after `delay_ms` on a timer thread (not the main thread).
  void run_after(std::int64_t delay_ms, std::function<void()> task);

  // ---- State registry: one shared object per type (AppState), any thread -----------------
  // False, and `value` dropped, when an object of that type is registered already.
  template <typename T>
  bool manage(std::shared_ptr<T> value) {
    MutexLock lock(mutex_);
    return states_.emplace(std::type_index(typeid(T)), std::move(value)).second;
  }
  template <typename T>
  std::shared_ptr<T> state() const {
    MutexLock lock(mutex_);
    auto found = states_.find(std::type_index(typeid(T)));
    if (found == states_.end()) return nullptr;
    return std::static_pointer_cast<T>(found->second);
  }

  // ---- Windows -----------------------------------------------------------------------------
  // Builds a window. Fails when a living window has the label, or the backend fails.
  // From another thread, waits until the main thread has built it.
  Status create_window(WindowOptions options);
  bool has_window(std::string_view label) const;
  std::vector<std::string> window_labels() const;

  // Window operations are fire and forget (see the thread rules above): true when a window had
  // the label at the call, so that callers that do not care need not look.
  bool show(std::string_view label);
  bool hide(std::string_view label);
  bool focus(std::string_view label);
  bool minimize(std::string_view label);
  bool unminimize(std::string_view label);
  bool maximize(std::string_view label);
  bool unmaximize(std::string_view label);
  // A system move of the window with the pressed mouse button.
  bool start_system_move(std::string_view label);
  // Asks the window to close; the window-event callback sees kCloseRequested and may refuse.
  bool request_close(std::string_view label);
  bool set_size(std::string_view label, LogicalSize size);
  bool set_min_size(std::string_view label, std::optional<LogicalSize> size);
  bool set_max_size(std::string_view label, std::optional<LogicalSize> size);
  // Outer top-left corner. The logical form is converted with the window's scale factor.
  bool set_position(std::string_view label, LogicalPoint position);
  bool set_position(std::string_view label, PhysicalPoint position);
  bool eval(std::string_view label, std::string script);

  // Queries from the state cache; none when no window has the label.
  std::optional<WindowState> window_state(std::string_view label) const;
  std::optional<bool> is_visible(std::string_view label) const;
  std::optional<bool> is_minimized(std::string_view label) const;
  std::optional<bool> is_maximized(std::string_view label) const;
  std::optional<PhysicalPoint> outer_position(std::string_view label) const;
  std::optional<PhysicalSize> outer_size(std::string_view label) const;
  std::optional<PhysicalSize> inner_size(std::string_view label) const;
  std::optional<double> scale_factor(std::string_view label) const;
  std::optional<Monitor> monitor_of(std::string_view label) const;

  // ---- Events: any thread, posted like window operations ---------------------------------
  // Delivered only to pages whose scripts run (the load finished, or the page has sent a
  // command since its load started); the payload null when nothing.
  void emit(std::string_view event, Json payload = nullptr);
  // To the window with that label; reaches nobody when there is none.
  void emit_to(std::string_view label, std::string_view event, Json payload = nullptr);

  // ---- Tray --------------------------------------------------------------------------------
  Status create_tray(TrayOptions options);
  bool has_tray(std::string_view id) const;
  // Fire and forget like a window operation: true when a tray icon had the id.
  bool set_tray_menu(std::string_view id, TrayMenu menu);

  // ---- Desktop services (any thread unless said) -----------------------------------------
  virtual Status set_launch_at_login(bool enabled) = 0;
  virtual Result<bool> is_launch_at_login_enabled() const = 0;
  // Modal file dialogs, main thread only; none when the user cancelled.
  virtual Result<std::optional<std::filesystem::path>> open_file_dialog(
      const FileDialogOptions& options) = 0;
  virtual Result<std::optional<std::filesystem::path>> save_file_dialog(
      const FileDialogOptions& options) = 0;
  // Opens a file or folder with the desktop's default handler, without waiting for it.
  virtual Status open_with_default_handler(const std::filesystem::path& path) = 0;
  // Never waits for the main thread.
  virtual std::optional<Monitor> primary_monitor() const = 0;
  virtual std::optional<PhysicalPoint> cursor_position() const = 0;
  virtual std::optional<bool> left_button_down() const = 0;
  // $HOME, and the XDG desktop and documents folders when they exist.
  virtual std::optional<std::filesystem::path> known_folder(KnownFolder folder) const;

  // The secret that the pages' runtime sends with every command.
  const std::string& invoke_key() const { return invoke_key_; }

 protected:
  explicit Shell(ShellConfig config);

  // -- Backend primitives. All run on the main thread; the label names a living window. --
  // Queues a task for the main thread; false once the loop has ended.
  virtual bool post_to_main(std::function<void()> task) = 0;
  // Builds the window; the cache entry for it exists already (filled from the options) and
  // the backend corrects it through update_window_state.
  virtual Status do_create_window(const WindowOptions& options) = 0;
  virtual void do_show(const std::string& label) = 0;
  virtual void do_hide(const std::string& label) = 0;
  virtual void do_focus(const std::string& label) = 0;
  virtual void do_minimize(const std::string& label) = 0;
  virtual void do_unminimize(const std::string& label) = 0;
  virtual void do_maximize(const std::string& label) = 0;
  virtual void do_unmaximize(const std::string& label) = 0;
  virtual void do_start_system_move(const std::string& label) = 0;
  virtual void do_set_size(const std::string& label, LogicalSize size) = 0;
  virtual void do_set_min_size(const std::string& label, std::optional<LogicalSize> size) = 0;
  virtual void do_set_max_size(const std::string& label, std::optional<LogicalSize> size) = 0;
  virtual void do_set_position(const std::string& label, PhysicalPoint position) = 0;
  virtual void do_eval(const std::string& label, const std::string& script) = 0;
  // Destroys the window after its close request passed; the backend then reports it with
  // report_destroyed.
  virtual void do_close(const std::string& label) = 0;
  // Delivers one event to the loaded page of one window; the payload as compact JSON.
  virtual void do_deliver_event(const std::string& label, const std::string& event,
                                const std::string& payload_json) = 0;
  // Sends an event to the loaded pages it targets (none: all windows). The default picks the
  // recipients from the cache and calls do_deliver_event for each.
  virtual void do_emit(const std::optional<std::string>& target, const std::string& event,
                       const Json& payload);
  virtual Status do_create_tray(const TrayOptions& options) = 0;
  virtual void do_set_tray_menu(const std::string& id, const TrayMenu& menu) = 0;
  // Closes every window and ends the loop: run() returns exit_code.
  virtual void do_exit(int exit_code) = 0;

  // -- For the backend's run(): records the main thread, runs the setup callback. --
  void begin_run(RunEventCallback on_run_event);
  // -- Reports from the backend, on the main thread; the callbacks run later, from the loop.
  void update_window_state(const std::string& label,
                           const std::function<void(WindowState&)>& change);
  void report_moved(const std::string& label, PhysicalPoint position);
  // A close asked by the user or the system: the callback decides, then do_close.
  void report_close_requested(const std::string& label);
  // The window is gone (the cache entry is removed at once).
  void report_destroyed(const std::string& label);
  void report_page_load(const std::string& label, PageLoad event);
  // A command from a page; `invoke_key` is the key the page sent. The page runtime's own
  // commands (a window move from a drag region, a listen notification) are answered here and
  // never reach the command handler.
  void report_command(CommandCall call, std::string_view invoke_key, CommandResponder reply);
  void report_tray_menu(const std::string& tray_id, const std::string& item_id);
  void report_tray_icon(const std::string& tray_id, TrayIconEvent event);

 private:
  struct WindowEntry {
    WindowState state;
    PageLoadHook on_page_load;
  };
  struct TrayEntry {
    TrayMenuCallback on_menu;
    TrayIconCallback on_icon;
  };
  // Runs `operation` on the main thread (at once when already there) when the window exists.
  bool window_operation(std::string_view label, std::function<void(const std::string&)> op);
  void handle_exit_request(std::optional<int> exit_code);
  void handle_close_request(const std::string& label);
  // The page runtime's own commands; true when `call` was one of them (then answered).
  bool handle_runtime_command(const CommandCall& call, const CommandResponder& reply);
  Status create_window_on_main(WindowOptions options);
  Status create_tray_on_main(TrayOptions options);

  ShellConfig config_;
  std::shared_ptr<Timers> timers_;
  std::string invoke_key_;
  std::atomic<std::thread::id> main_thread_{};
  RunEventCallback on_run_event_;  // set by begin_run; main thread only

  mutable Mutex mutex_;
  std::map<std::string, WindowEntry, std::less<>> windows_ VASKEL_GUARDED_BY(mutex_);
  std::map<std::string, TrayEntry, std::less<>> trays_ VASKEL_GUARDED_BY(mutex_);
  std::map<std::type_index, std::shared_ptr<void>> states_ VASKEL_GUARDED_BY(mutex_);
};

}  // namespace vaskel
