/*
 * Plays the part of a desktop with plain data: windows, trays, dialogs and the cursor are records,
 * and the main loop is a queue of tasks. Calls such as inject_moved and invoke go through
 * post_to_main into queue_, and run() takes the tasks out one at a time and runs each with no lock
 * held. The do_ methods are the far end: they write a log line and change window state through the
 * base class. loop_mutex_ guards the queue and its flags, data_mutex_ the log, the records and the
 * scripted answers, and no method here holds both at once.
 */
#include "shell/headless/headless_shell.h"

#include <algorithm>
#include <cstdio>
#include <future>

#include "base/mutex.h"

namespace vaskel {

namespace {

// %g keeps six significant digits and drops trailing zeros, so 800.0 is logged as "800" and 0.5 as
// "0.5", but 1234567 becomes "1.23457e+06".
std::string number_text(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

std::string size_text(std::optional<LogicalSize> size) {
  if (!size) return "none";
  return number_text(size->width) + "x" + number_text(size->height);
}

// Adding 0.5 before the cast, which cuts off the fraction, rounds to the nearest pixel for sizes
// of zero or more: 101x75 at scale 1.25 is 126.25x93.75 and gives 126x94.
PhysicalSize physical(LogicalSize size, double scale) {
  return {static_cast<std::int64_t>(size.width * scale + 0.5),
          static_cast<std::int64_t>(size.height * scale + 0.5)};
}

// Clamps width and height separately, in logical pixels. The maximum is applied last and so wins
// over a larger minimum: width 450 with minimum 500 and maximum 400 goes to 500, then to 400.
LogicalSize clamp_size(LogicalSize size, const WindowState& state) {
  if (state.min_size) {
    size.width = std::max(size.width, state.min_size->width);
    size.height = std::max(size.height, state.min_size->height);
  }
  if (state.max_size) {
    size.width = std::min(size.width, state.max_size->width);
    size.height = std::min(size.height, state.max_size->height);
  }
  return size;
}

}  // namespace

HeadlessShell::HeadlessShell(ShellConfig config, HeadlessOptions options)
    : Shell(std::move(config)),
      auto_finish_page_loads_(options.auto_finish_page_loads),
      primary_monitor_(options.primary_monitor) {}

Result<std::shared_ptr<HeadlessShell>> HeadlessShell::build(ShellConfig config,
                                                            HeadlessOptions options) {
  // Fails before a shell exists, so that a caller's handling of a failed start can be run on
  // demand.
  if (!options.build_error.empty()) return make_error(options.build_error);
  return std::shared_ptr<HeadlessShell>(new HeadlessShell(std::move(config), std::move(options)));
}

// The returned function keeps its own copy of the options, but only the raw pointer built, which
// must still be valid when the function is called. On success *built shares ownership of the same
// shell as the result; on failure it is left untouched.
ShellBuilder HeadlessShell::builder(HeadlessOptions options, std::shared_ptr<HeadlessShell>* built) {
  return [options, built](ShellConfig config) -> Result<ShellPtr> {
    auto shell = build(std::move(config), options);
    if (!shell) return std::move(shell).take_error();
    if (built != nullptr) *built = *shell;
    return ShellPtr(*shell);
  };
}

// The loop thread uses this object's members, so it has to be joined before they are destroyed.
HeadlessShell::~HeadlessShell() { stop(); }

// ---- Loop ----------------------------------------------------------------------------------

int HeadlessShell::run(RunEventCallback on_run_event) {
  // Called before the lock is taken, because post_to_main locks loop_mutex_ itself. Tasks posted
  // during this call wait in queue_ until the loop below begins.
  begin_run(std::move(on_run_event));
  MutexLock lock(loop_mutex_);
  for (;;) {
    // Tested before the queue, so a stop or an exit takes effect after the current task even when
    // more tasks are waiting.
    if (stop_requested_ || exit_requested_) break;
    if (queue_.empty()) {
      // Reached only with an empty queue and busy_ false, which is what wait_idle waits for. After
      // the wait the loop starts over, since a wake-up may mean a new task, a stop or nothing at
      // all.
      loop_idle_.notify_all();
      lock.wait(loop_wake_);
      continue;
    }
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    // Set in the same locked stretch that removes the task. Otherwise wait_idle could see an empty
    // queue while the task had yet to run.
    busy_ = true;
    // The task may post more tasks or reach do_exit, and both lock loop_mutex_.
    lock.unlock();
    task();
    task = nullptr;  // destroyed outside the lock: it may answer a command
    lock.lock();
    busy_ = false;
  }
  // From here post_to_main refuses tasks, so nothing can slip into the queue after the swap below.
  // The tasks left over are destroyed after the unlock, for the same reason as the finished task
  // above.
  ended_ = true;
  std::deque<std::function<void()>> dropped;
  dropped.swap(queue_);
  // A loop ended by stop() alone has no exit code and returns 0.
  int code = exit_code_.value_or(0);
  loop_idle_.notify_all();
  lock.unlock();
  dropped.clear();
  return code;
}

// Runs the loop on its own thread and returns once the setup is over. The marker task is queued
// before the thread exists, and it can refer to the local promise because this method waits for
// it. Call it before any stop(): afterwards the post would be refused and the wait would not end.
void HeadlessShell::start(RunEventCallback on_run_event) {
  std::promise<void> started;
  std::future<void> setup_done = started.get_future();
  // The setup runs inside run() before the loop; a first task marks it done.
  post_to_main([&started] { started.set_value(); });
  loop_thread_ = std::thread([this, on_run_event = std::move(on_run_event)]() mutable {
    run(std::move(on_run_event));
  });
  setup_done.wait();
}

// Can be called repeatedly, and also when no loop was ever started. Not for use in a task on the
// thread made by start(), which would then have to join itself.
void HeadlessShell::stop() {
  {
    MutexLock lock(loop_mutex_);
    // Changed under the lock so that the loop cannot miss it between testing the flag and starting
    // to wait.
    stop_requested_ = true;
  }
  loop_wake_.notify_all();
  // Not joinable when run() was called directly or an earlier stop() has joined. In the direct
  // case this method does not wait for run() to return.
  if (loop_thread_.joinable()) loop_thread_.join();
  std::deque<std::function<void()>> dropped;
  {
    MutexLock lock(loop_mutex_);
    // Needed here as well for a shell whose loop never ran: it releases wait_idle. The swapped-out
    // tasks live in a variable declared outside this block, so they are destroyed without the
    // lock.
    ended_ = true;
    dropped.swap(queue_);
  }
  loop_idle_.notify_all();
}

// Returns when no task is queued or running, or when the loop has ended. A task must not call it,
// because busy_ stays true until that task returns.
void HeadlessShell::wait_idle() {
  MutexLock lock(loop_mutex_);
  lock.wait(loop_idle_, [this]() VASKEL_REQUIRES(loop_mutex_) { return ended_ || (queue_.empty() && !busy_); });
}

// Empty until do_exit has run. After a plain stop() it stays empty, although run() returned 0.
std::optional<int> HeadlessShell::exit_code() const {
  MutexLock lock(loop_mutex_);
  return exit_code_;
}

bool HeadlessShell::loop_ended() const {
  MutexLock lock(loop_mutex_);
  return ended_;
}

// False means the task was discarded without running. True means only that it was queued: an exit
// or a stop before its turn still drops it.
bool HeadlessShell::post_to_main(std::function<void()> task) {
  {
    MutexLock lock(loop_mutex_);
    if (ended_ || stop_requested_ || exit_requested_) return false;
    queue_.push_back(std::move(task));
  }
  loop_wake_.notify_all();
  return true;
}

// ---- Records -------------------------------------------------------------------------------

void HeadlessShell::write_log(std::string line) {
  MutexLock lock(data_mutex_);
  log_.push_back(std::move(line));
}

std::vector<std::string> HeadlessShell::log() const {
  MutexLock lock(data_mutex_);
  return log_;
}

// Clears the log and the emitted events only; scripts, page events, dialogs and opened paths stay.
void HeadlessShell::clear_log() {
  MutexLock lock(data_mutex_);
  log_.clear();
  events_.clear();
}

// A plain text prefix, so "show main" also finds "show main2", and an empty prefix finds every
// line.
std::vector<std::string> HeadlessShell::log_lines(std::string_view prefix) const {
  MutexLock lock(data_mutex_);
  std::vector<std::string> lines;
  for (const std::string& line : log_) {
    if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
  }
  return lines;
}

std::vector<HeadlessShell::SentEvent> HeadlessShell::events() const {
  MutexLock lock(data_mutex_);
  return events_;
}

// An unknown label gives an empty list, just like a window that received nothing. The list starts
// afresh when a window is created again under the label.
std::vector<std::pair<std::string, Json>> HeadlessShell::page_events(std::string_view label) const {
  MutexLock lock(data_mutex_);
  auto found = page_events_.find(label);
  if (found == page_events_.end()) return {};
  return found->second;
}

std::vector<std::string> HeadlessShell::scripts(std::string_view label) const {
  MutexLock lock(data_mutex_);
  auto found = scripts_.find(label);
  if (found == scripts_.end()) return {};
  return found->second;
}

// do_close does not erase this record, so the options can still be read after the window has
// closed.
std::optional<WindowOptions> HeadlessShell::created_options(std::string_view label) const {
  MutexLock lock(data_mutex_);
  auto found = created_.find(label);
  if (found == created_.end()) return std::nullopt;
  return found->second;
}

std::optional<TrayMenu> HeadlessShell::tray_menu(std::string_view id) const {
  MutexLock lock(data_mutex_);
  auto found = trays_.find(id);
  if (found == trays_.end()) return std::nullopt;
  return found->second.menu;
}

// The menu in the result is the current one, because do_set_tray_menu writes into these stored
// options.
std::optional<TrayOptions> HeadlessShell::tray_options(std::string_view id) const {
  MutexLock lock(data_mutex_);
  auto found = trays_.find(id);
  if (found == trays_.end()) return std::nullopt;
  return found->second;
}

std::vector<std::filesystem::path> HeadlessShell::opened_paths() const {
  MutexLock lock(data_mutex_);
  return opened_;
}

std::vector<HeadlessShell::DialogRequest> HeadlessShell::dialogs() const {
  MutexLock lock(data_mutex_);
  return dialogs_;
}

bool HeadlessShell::launch_at_login_state() const {
  MutexLock lock(data_mutex_);
  return launch_at_login_;
}

// ---- Injection -----------------------------------------------------------------------------

void HeadlessShell::inject_page_load(std::string label, PageLoad event) {
  post_to_main([this, label = std::move(label), event] { report_page_load(label, event); });
}

void HeadlessShell::inject_moved(std::string label, PhysicalPoint position) {
  post_to_main([this, label = std::move(label), position] {
    // Tested when the task runs rather than when it is posted, since a task ahead of it may have
    // closed the window.
    if (has_window(label)) report_moved(label, position);
  });
}

void HeadlessShell::inject_close_request(std::string label) {
  post_to_main([this, label = std::move(label)] { report_close_requested(label); });
}

void HeadlessShell::inject_destroyed(std::string label) {
  post_to_main([this, label = std::move(label)] {
    if (!has_window(label)) return;
    write_log("destroyed " + label);
    report_destroyed(label);
  });
}

void HeadlessShell::inject_tray_menu(std::string tray_id, std::string item_id) {
  post_to_main([this, tray_id = std::move(tray_id), item_id = std::move(item_id)] {
    report_tray_menu(tray_id, item_id);
  });
}

void HeadlessShell::inject_tray_icon(std::string tray_id, TrayIconEvent event) {
  post_to_main([this, tray_id = std::move(tray_id), event] { report_tray_icon(tray_id, event); });
}

void HeadlessShell::inject_exit_request() { request_exit(std::nullopt); }

// Sends the shell's own key, so the call carries the key the shell holds; invoke_with_key takes
// any other.
Result<Json> HeadlessShell::invoke(std::optional<std::string> window, std::string name,
                                   Json arguments) {
  return invoke_with_key(std::move(window), std::move(name), std::move(arguments), invoke_key());
}

// Blocks until the command is answered, so it must not be called on the loop thread, which has to
// run the posted task. The promise is shared because a std::promise cannot be copied, while the
// responder holding it is copied into the task.
Result<Json> HeadlessShell::invoke_with_key(std::optional<std::string> window, std::string name,
                                            Json arguments, std::string key) {
  auto promise = std::make_shared<std::promise<Result<Json>>>();
  std::future<Result<Json>> answer = promise->get_future();
  CommandResponder reply([promise](Result<Json> value) { promise->set_value(std::move(value)); });
  CommandCall call{std::move(name), std::move(arguments), std::move(window)};
  // Posted, so that the command reaches the dispatcher from the loop like a page's would.
  bool posted = post_to_main([this, call = std::move(call), key = std::move(key), reply]() mutable {
    report_command(std::move(call), key, reply);
  });
  if (!posted) return make_error("窗口系统已停止");
  // The responder copy here must go, or an unanswered call would never resolve.
  reply = CommandResponder(nullptr);
  return answer.get();
}

// The change runs later on the loop thread, so whatever it captures by reference must live until
// then. wait_idle tells when it has been applied.
void HeadlessShell::set_window_state(std::string label, std::function<void(WindowState&)> change) {
  post_to_main([this, label = std::move(label), change = std::move(change)] {
    update_window_state(label, change);
  });
}

// ---- Scripted desktop ----------------------------------------------------------------------

void HeadlessShell::fail_next_window(std::string label, std::string error_text) {
  MutexLock lock(data_mutex_);
  // Used up by the next creation under this label; setting it again before that replaces the text.
  fail_windows_[std::move(label)] = std::move(error_text);
}

void HeadlessShell::fail_next_tray(std::string error_text) {
  MutexLock lock(data_mutex_);
  // Not tied to an id: the next tray to be created fails, whichever it is.
  fail_tray_ = std::move(error_text);
}

void HeadlessShell::set_primary_monitor(std::optional<Monitor> monitor) {
  MutexLock lock(data_mutex_);
  primary_monitor_ = monitor;
}

void HeadlessShell::set_window_monitor(std::string label, std::optional<Monitor> monitor) {
  {
    MutexLock lock(data_mutex_);
    // Kept for windows created later under this label; the update below changes the state now, on
    // the calling thread.
    window_monitors_[label] = monitor;
  }
  update_window_state(label, [&](WindowState& state) {
    state.monitor = monitor;
    // Without a monitor the old scale stays. Sizes are not converted: an inner width of 800
    // physical pixels counts as 800 logical at scale 1 and as 400 once the scale is 2.
    if (monitor) state.scale_factor = monitor->scale_factor;
  });
}

void HeadlessShell::set_cursor(std::optional<PhysicalPoint> position) {
  MutexLock lock(data_mutex_);
  cursor_ = position;
}

void HeadlessShell::set_left_button(std::optional<bool> down) {
  MutexLock lock(data_mutex_);
  left_button_ = down;
}

// Answers are used in the order queued, one per dialog, with open and save dialogs drawing on the
// same queue.
void HeadlessShell::queue_dialog_answer(Result<std::optional<std::filesystem::path>> answer) {
  MutexLock lock(data_mutex_);
  dialog_answers_.push_back(std::move(answer));
}

// Stays in force for each later call until it is set to nullopt, unlike the window and tray
// failures, which work once.
void HeadlessShell::set_launch_at_login_error(std::optional<std::string> error_text) {
  MutexLock lock(data_mutex_);
  launch_error_ = std::move(error_text);
}

// Storing nullopt is itself an answer, namely that the folder has no path. Only a folder with no
// entry falls back to the base class.
void HeadlessShell::set_known_folder(KnownFolder folder, std::optional<std::filesystem::path> path) {
  MutexLock lock(data_mutex_);
  known_folders_[folder] = std::move(path);
}

// ---- Services ------------------------------------------------------------------------------

Status HeadlessShell::set_launch_at_login(bool enabled) {
  MutexLock lock(data_mutex_);
  // Logged before the error is looked at, so failed attempts show up too; a failure leaves the
  // stored setting as it was.
  log_.push_back(enabled ? "autostart on" : "autostart off");
  if (launch_error_) return make_error(*launch_error_);
  launch_at_login_ = enabled;
  return {};
}

Result<bool> HeadlessShell::is_launch_at_login_enabled() const {
  MutexLock lock(data_mutex_);
  return launch_at_login_;
}

Result<std::optional<std::filesystem::path>> HeadlessShell::next_dialog_answer(
    DialogRequest request) {
  MutexLock lock(data_mutex_);
  log_.push_back((request.kind == DialogRequest::Kind::kOpen ? "dialog_open " : "dialog_save ") +
                 request.options.title);
  // Moved only now, after the log line has read its kind and title.
  dialogs_.push_back(std::move(request));
  // With no answer queued the dialog succeeds without a path instead of waiting.
  if (dialog_answers_.empty()) return std::optional<std::filesystem::path>();
  Result<std::optional<std::filesystem::path>> answer = std::move(dialog_answers_.front());
  dialog_answers_.pop_front();
  return answer;
}

Result<std::optional<std::filesystem::path>> HeadlessShell::open_file_dialog(
    const FileDialogOptions& options) {
  return next_dialog_answer({DialogRequest::Kind::kOpen, options});
}

Result<std::optional<std::filesystem::path>> HeadlessShell::save_file_dialog(
    const FileDialogOptions& options) {
  return next_dialog_answer({DialogRequest::Kind::kSave, options});
}

// Records the path and reports success; nothing is opened.
Status HeadlessShell::open_with_default_handler(const std::filesystem::path& path) {
  MutexLock lock(data_mutex_);
  log_.push_back("open " + path.string());
  opened_.push_back(path);
  return {};
}

std::optional<Monitor> HeadlessShell::primary_monitor() const {
  MutexLock lock(data_mutex_);
  return primary_monitor_;
}

std::optional<PhysicalPoint> HeadlessShell::cursor_position() const {
  MutexLock lock(data_mutex_);
  return cursor_;
}

std::optional<bool> HeadlessShell::left_button_down() const {
  MutexLock lock(data_mutex_);
  return left_button_;
}

std::optional<std::filesystem::path> HeadlessShell::known_folder(KnownFolder folder) const {
  {
    MutexLock lock(data_mutex_);
    auto found = known_folders_.find(folder);
    if (found != known_folders_.end()) return found->second;
  }
  return Shell::known_folder(folder);
}

// ---- Backend primitives (main thread) ------------------------------------------------------

Status HeadlessShell::do_create_window(const WindowOptions& options) {
  // Two levels of absence: the outer one is empty when no monitor was set for this label, the
  // inner one when the window was explicitly put on no monitor.
  std::optional<std::optional<Monitor>> monitor;
  {
    MutexLock lock(data_mutex_);
    auto failure = fail_windows_.find(options.label);
    if (failure != fail_windows_.end()) {
      // Copied first, because erasing the entry destroys the text. With the entry gone, a second
      // attempt under the same label can succeed.
      std::string text = failure->second;
      fail_windows_.erase(failure);
      log_.push_back("create_failed " + options.label);
      return make_error(text);
    }
    log_.push_back("create " + options.label);
    created_.insert_or_assign(options.label, options);
    // Scripts and page events of an earlier window with this label must not be taken for those of
    // the new one.
    scripts_.erase(options.label);
    page_events_.erase(options.label);
    auto found = window_monitors_.find(options.label);
    if (found != window_monitors_.end()) monitor = found->second;
  }
  if (monitor) {
    update_window_state(options.label, [&](WindowState& state) {
      state.monitor = *monitor;
      if (*monitor) state.scale_factor = (*monitor)->scale_factor;
    });
  }
  // Both loads are reported before creation returns, and without data_mutex_, which do_eval and
  // other methods lock for themselves.
  if (auto_finish_page_loads_) {
    report_page_load(options.label, PageLoad::kStarted);
    report_page_load(options.label, PageLoad::kFinished);
  }
  return {};
}

void HeadlessShell::do_show(const std::string& label) {
  write_log("show " + label);
  update_window_state(label, [](WindowState& state) { state.visible = true; });
}

void HeadlessShell::do_hide(const std::string& label) {
  write_log("hide " + label);
  update_window_state(label, [](WindowState& state) {
    state.visible = false;
    state.focused = false;
  });
}

void HeadlessShell::do_focus(const std::string& label) {
  write_log("focus " + label);
  // Visits every window so that at most one ends up focused. A label without a window takes the
  // focus from all of them.
  for (const std::string& other : window_labels()) {
    update_window_state(other, [&](WindowState& state) { state.focused = other == label; });
  }
}

void HeadlessShell::do_minimize(const std::string& label) {
  write_log("minimize " + label);
  update_window_state(label, [](WindowState& state) { state.minimized = true; });
}

void HeadlessShell::do_unminimize(const std::string& label) {
  write_log("unminimize " + label);
  update_window_state(label, [](WindowState& state) { state.minimized = false; });
}

void HeadlessShell::do_maximize(const std::string& label) {
  write_log("maximize " + label);
  std::optional<WindowState> before = window_state(label);
  // A second maximise must not go on, or it would store the maximised size as the size to restore.
  if (!before || before->maximized) return;
  {
    MutexLock lock(data_mutex_);
    // Kept in logical pixels so that it survives a change of scale: a width of 1200 at scale 1.5
    // is stored as 800 and comes back as 1600 at scale 2.
    restore_sizes_[label] = {before->inner_size.width / before->scale_factor,
                             before->inner_size.height / before->scale_factor};
  }
  update_window_state(label, [](WindowState& state) {
    state.maximized = true;
    // With no monitor known there is no area to fill, so only the flag changes.
    if (state.monitor) {
      state.outer_position = state.monitor->position;
      state.outer_size = state.monitor->size;
      state.inner_size = state.monitor->size;
    }
  });
}

void HeadlessShell::do_unmaximize(const std::string& label) {
  write_log("unmaximize " + label);
  std::optional<LogicalSize> restore;
  {
    MutexLock lock(data_mutex_);
    auto found = restore_sizes_.find(label);
    if (found != restore_sizes_.end()) restore = found->second;
  }
  update_window_state(label, [&](WindowState& state) {
    // The stored size outlives the restore, so without this test a later call on a normal window
    // would undo its resizing.
    if (!state.maximized) return;
    state.maximized = false;
    if (restore) {
      state.inner_size = physical(*restore, state.scale_factor);
      state.outer_size = state.inner_size;
    }
  });
}

// Leaves the position alone; a move that should follow can be injected with inject_moved.
void HeadlessShell::do_start_system_move(const std::string& label) {
  write_log("start_move " + label);
}

void HeadlessShell::do_set_size(const std::string& label, LogicalSize size) {
  // Logs the size asked for, before the limits. Asking for 1000x700 with a maximum width of 900 at
  // scale 1.25 logs 1000x700 but sets 1125x875 physical pixels.
  write_log("set_size " + label + " " + size_text(size));
  update_window_state(label, [&](WindowState& state) {
    state.inner_size = physical(clamp_size(size, state), state.scale_factor);
    // Windows here have no frame, so the outer size equals the inner one.
    state.outer_size = state.inner_size;
  });
}

// A changed minimum or maximum size resizes a window that no longer fits, as a desktop would.
void HeadlessShell::refit_to_size_limits(const std::string& label) {
  update_window_state(label, [&](WindowState& state) {
    LogicalSize current{state.inner_size.width / state.scale_factor,
                        state.inner_size.height / state.scale_factor};
    LogicalSize clamped = clamp_size(current, state);
    // A window that already fits keeps its exact pixels instead of being rounded again.
    if (clamped != current) {
      state.inner_size = physical(clamped, state.scale_factor);
      state.outer_size = state.inner_size;
    }
  });
}

// The argument serves only the log line. The refit reads the limit from the window's state, so it
// must be stored there before this call.
void HeadlessShell::do_set_min_size(const std::string& label, std::optional<LogicalSize> size) {
  write_log("set_min_size " + label + " " + size_text(size));
  refit_to_size_limits(label);
}

void HeadlessShell::do_set_max_size(const std::string& label, std::optional<LogicalSize> size) {
  write_log("set_max_size " + label + " " + size_text(size));
  refit_to_size_limits(label);
}

void HeadlessShell::do_set_position(const std::string& label, PhysicalPoint position) {
  write_log("set_position " + label + " " + std::to_string(position.x) + "," +
            std::to_string(position.y));
  std::optional<PhysicalPoint> before = outer_position(label);
  // Asking for the current position is logged but reports no move.
  if (before && *before == position) return;
  report_moved(label, position);
}

void HeadlessShell::do_eval(const std::string& label, const std::string& script) {
  MutexLock lock(data_mutex_);
  log_.push_back("eval " + label + " " + script);
  scripts_[label].push_back(script);
}

// Reports the window destroyed at once, without a close request that could refuse.
void HeadlessShell::do_close(const std::string& label) {
  write_log("close " + label);
  report_destroyed(label);
}

void HeadlessShell::do_deliver_event(const std::string& label, const std::string& event,
                                     const std::string& payload_json) {
  // The payload must be valid JSON, as value() is taken unchecked. Parsing comes first so that
  // data_mutex_ is not held during it.
  Json payload = parse_json(payload_json).value();
  MutexLock lock(data_mutex_);
  page_events_[label].emplace_back(event, payload);
  // A delivery is credited to the newest emitted event, which works because do_emit records its
  // event before passing it on.
  if (!events_.empty()) events_.back().recipients.push_back(label);
}

void HeadlessShell::do_emit(const std::optional<std::string>& target, const std::string& event,
                            const Json& payload) {
  {
    // Recorded with no recipients yet and released before the base class call, since
    // do_deliver_event locks data_mutex_ itself.
    MutexLock lock(data_mutex_);
    log_.push_back("emit " + target.value_or("*") + " " + event + " " + dump_compact(payload));
    events_.push_back({target, event, payload, {}});
  }
  Shell::do_emit(target, event, payload);
}

Status HeadlessShell::do_create_tray(const TrayOptions& options) {
  MutexLock lock(data_mutex_);
  if (fail_tray_) {
    std::string text = *fail_tray_;
    fail_tray_.reset();
    log_.push_back("tray_create_failed " + options.id);
    return make_error(text);
  }
  log_.push_back("tray_create " + options.id);
  // A tray created again under the same id replaces the old record, menu included.
  trays_.insert_or_assign(options.id, options);
  return {};
}

void HeadlessShell::do_set_tray_menu(const std::string& id, const TrayMenu& menu) {
  MutexLock lock(data_mutex_);
  // Logged even when no tray has this id; the menu is then dropped.
  log_.push_back("tray_menu " + id);
  auto found = trays_.find(id);
  if (found != trays_.end()) found->second.menu = menu;
}

void HeadlessShell::do_exit(int exit_code) {
  write_log("exit " + std::to_string(exit_code));
  // Windows go before the exit flag is set and without loop_mutex_, so that code reacting to their
  // end can still call post_to_main. Tasks it posts are accepted but dropped, because the loop
  // tests the flag before taking another.
  for (const std::string& label : window_labels()) report_destroyed(label);
  MutexLock lock(loop_mutex_);
  exit_code_ = exit_code;
  // No wake-up is needed: this runs on the loop's own thread, which tests the flag as soon as the
  // current task returns.
  exit_requested_ = true;
}

}  // namespace vaskel
