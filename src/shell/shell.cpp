/*
 * Keeps a cache of windows and trays and routes calls and reports to one main thread. Window,
 * event and tray calls run at once on that thread or are posted to it, and end in the do_ methods
 * a backend implements. The backend answers through the report_ methods, which update the cache
 * where needed and then post the program's callback. mutex_ guards both maps and is released
 * before do_ methods and program callbacks run, since they may call back in. begin_run has to come
 * first, because it records which thread is the main one.
 */
#include "shell/shell.h"

#include "base/mutex.h"
#include "shell/page_runtime.h"

#include <cmath>
#include <cstdlib>
#include <future>
#include <random>
#include <system_error>

namespace vaskel {

namespace {

// Each digit takes one draw from the device, reduced to 0..15, so the key is 32 characters long
// and differs from one Shell object to the next.
std::string random_hex_key() {
  std::random_device device;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string key;
  for (int i = 0; i < 32; ++i) key.push_back(kDigits[device() % 16]);
  return key;
}

// Adding a half before truncating rounds non-negative sizes to the nearest pixel: 821 at scale
// 1.25 is 1026.25 and gives 1026, 822 is 1027.5 and gives 1028.
PhysicalSize to_physical(LogicalSize size, double scale) {
  return {static_cast<std::int64_t>(size.width * scale + 0.5),
          static_cast<std::int64_t>(size.height * scale + 0.5)};
}

// Rounded, not truncated: at a fractional scale a position 22 lands on 27.5.
PhysicalPoint to_physical(LogicalPoint point, double scale) {
  // llround takes halves away from zero, so 27.5 becomes 28 and -27.5 becomes -28; coordinates can
  // be negative, which adding a half and truncating would round wrongly.
  return {std::llround(point.x * scale), std::llround(point.y * scale)};
}

}  // namespace

std::string command_not_found_text(std::string_view command) {
  return "命令 " + std::string(command) + " 不存在";
}
std::string missing_argument_text(std::string_view command, std::string_view key) {
  return "命令 " + std::string(command) + " 缺少参数 " + std::string(key);
}
std::string wrong_argument_kind_text(std::string_view command, std::string_view key,
                                     std::string_view mismatch) {
  return "参数 " + std::string(key) + " 类型错误（命令 " + std::string(command) +
         "）：" + std::string(mismatch);
}
std::string not_a_window_text(std::string_view command) {
  return "命令 " + std::string(command) + " 只能由窗口调用";
}
std::string missing_state_text(std::string_view command, std::string_view state) {
  return "命令 " + std::string(command) + " 缺少共享状态 " + std::string(state);
}
std::string invalid_invoke_key_text(std::string_view command) {
  return "命令 " + std::string(command) + " 的调用密钥无效";
}

// ---- CommandResponder ----------------------------------------------------------------------

struct CommandResponder::State {
  State(Sink sink_in, TextSink text_sink_in) : sink(std::move(sink_in)), text_sink(std::move(text_sink_in)) {}
  // Runs when the last copy of the responder is gone. A command nobody answered then resolves with
  // null, so the page's promise does not stay pending.
  ~State() {
    if (!answered.exchange(true) && sink) sink(Json(nullptr));
  }
  bool answer(Result<Json> value) {
    // exchange lets one caller through even when two threads answer together, and later answers
    // are dropped. The flag is set before the sink runs, so answered() can be true while the sink
    // is still working.
    if (answered.exchange(true)) return false;
    if (sink) sink(std::move(value));
    return true;
  }
  bool answer_text(std::string json_text) {
    if (!text_sink) return answer(Json(std::move(json_text)));
    if (answered.exchange(true)) return false;
    text_sink(std::move(json_text));
    return true;
  }
  Sink sink;
  TextSink text_sink;
  std::atomic<bool> answered{false};
};

// Copies of a responder share one State, so an answer given through one copy settles them all.
CommandResponder::CommandResponder(Sink sink, TextSink text_sink)
    : state_(std::make_shared<State>(std::move(sink), std::move(text_sink))) {}
void CommandResponder::resolve(Json answer) const { state_->answer(std::move(answer)); }
void CommandResponder::resolve_json_text(std::string json_text) const { state_->answer_text(std::move(json_text)); }
void CommandResponder::reject(std::string error_text) const {
  state_->answer(make_error(std::move(error_text)));
}
bool CommandResponder::answered() const { return state_->answered.load(); }

// ---- Shell ---------------------------------------------------------------------------------

Shell::Shell(ShellConfig config)
    : config_(std::move(config)), timers_(config_.timers), invoke_key_(random_hex_key()) {
  if (!timers_) timers_ = std::make_shared<ThreadTimers>();
}

Shell::~Shell() = default;

bool Shell::run_on_main_thread(std::function<void()> task) {
  return post_to_main(std::move(task));
}

bool Shell::is_main_thread() const {
  return main_thread_.load() == std::this_thread::get_id();
}

bool Shell::request_exit(std::optional<int> exit_code) {
  // A true result means only that the request was queued; the exit is decided later, on the main
  // thread, where the callback can still prevent it.
  return post_to_main([this, exit_code] { handle_exit_request(exit_code); });
}

void Shell::handle_exit_request(std::optional<int> exit_code) {
  RunEvent event;
  event.kind = RunEvent::Kind::kExitRequested;
  event.exit_code = exit_code;
  // The callback vetoes the exit by setting exit_prevented on this event, which is read right
  // after it returns. With no callback the exit goes ahead, and a request without a code ends with
  // 0.
  if (on_run_event_) on_run_event_(*this, event);
  if (event.exit_prevented) return;
  do_exit(exit_code.value_or(0));
}

void Shell::run_after(std::int64_t delay_ms, std::function<void()> task) {
  timers_->run_after(delay_ms, std::move(task));
}

void Shell::begin_run(RunEventCallback on_run_event) {
  // Stored before setup runs, so create_window and create_tray called from setup take their direct
  // path. Otherwise they would post a task to this very thread and block while waiting for it.
  main_thread_.store(std::this_thread::get_id());
  on_run_event_ = std::move(on_run_event);
  if (config_.setup) {
    Status status = config_.setup(*this);
    (void)status;  // the setup reports its own failures
  }
  // Posted rather than called, so the ready event is handled by the loop, after setup has
  // returned.
  post_to_main([this] {
    RunEvent ready;
    ready.kind = RunEvent::Kind::kReady;
    if (on_run_event_) on_run_event_(*this, ready);
  });
}

// ---- Windows -------------------------------------------------------------------------------

Status Shell::create_window(WindowOptions options) {
  if (is_main_thread()) return create_window_on_main(std::move(options));
  // std::function needs a copyable callable and a promise can only be moved, hence the shared
  // pointer.
  auto promise = std::make_shared<std::promise<Status>>();
  std::future<Status> future = promise->get_future();
  // Copied now, because options moves into the task and the error texts still need the label.
  std::string label = options.label;
  bool posted = post_to_main([this, promise, options = std::move(options)]() mutable {
    promise->set_value(create_window_on_main(std::move(options)));
  });
  // A refused task will never set the promise, so this returns before waiting on the future.
  if (!posted) return make_error("窗口系统已停止，无法创建窗口 " + label);
  try {
    return future.get();
  } catch (const std::future_error&) {
    return make_error("窗口系统已停止，无法创建窗口 " + label);
  }
}

Status Shell::create_window_on_main(WindowOptions options) {
  if (options.label.empty()) return make_error("窗口标签不能为空");
  std::optional<Monitor> monitor = primary_monitor();
  // The primary monitor's scale is used even when the requested position lies on another monitor;
  // without a monitor, logical and physical pixels are equal.
  double scale = monitor ? monitor->scale_factor : 1.0;
  {
    MutexLock lock(mutex_);
    if (windows_.count(options.label) != 0) {
      return make_error("窗口标签已被使用：" + options.label);
    }
    WindowEntry entry;
    WindowState& state = entry.state;
    state.visible = options.visible;
    // A window created hidden is never cached as focused, whatever the options ask for.
    state.focused = options.visible && options.focused;
    state.scale_factor = scale;
    state.monitor = monitor;
    state.inner_size = to_physical(options.inner_size, scale);
    // No frame is counted yet, so the centring below works with the inner size.
    state.outer_size = state.inner_size;
    state.min_size = options.min_size;
    state.max_size = options.max_size;
    if (options.position) {
      state.outer_position = to_physical(*options.position, scale);
    } else if (monitor) {
      // Centres the window on the monitor: 1280x820 on a 1920x1080 monitor at 0,0 with scale 1
      // gives x = (1920 - 1280) / 2 = 320 and y = (1080 - 820) / 2 = 130. A window larger than the
      // monitor starts outside its top left corner.
      state.outer_position = {
          monitor->position.x + (monitor->size.width - state.outer_size.width) / 2,
          monitor->position.y + (monitor->size.height - state.outer_size.height) / 2};
    }
    entry.on_page_load = options.on_page_load;
    // Entered before the backend builds the window, so reports that arrive during do_create_window
    // find the entry and a second request for the label is refused.
    windows_.emplace(options.label, std::move(entry));
  }
  Status built = do_create_window(options);
  if (!built) {
    // A failed build takes its entry out again, which frees the label for another try.
    MutexLock lock(mutex_);
    windows_.erase(options.label);
  }
  return built;
}

bool Shell::has_window(std::string_view label) const {
  MutexLock lock(mutex_);
  return windows_.find(label) != windows_.end();
}

std::vector<std::string> Shell::window_labels() const {
  MutexLock lock(mutex_);
  std::vector<std::string> labels;
  for (const auto& [label, entry] : windows_) labels.push_back(label);
  return labels;
}

bool Shell::window_operation(std::string_view label,
                               std::function<void(const std::string&)> operation) {
  if (!has_window(label)) return false;
  std::string name(label);
  // The task owns a copy of the label, since the text behind the caller's view may be gone by the
  // time it runs.
  auto run = [this, name, operation = std::move(operation)] {
    // The window may have gone while the operation waited in the queue.
    if (has_window(name)) operation(name);
  };
  // On the main thread the operation finishes before this returns, ahead of tasks that other
  // threads have already queued. From any other thread, true means only that it was queued, and it
  // may still be skipped.
  if (is_main_thread()) {
    run();
    return true;
  }
  return post_to_main(std::move(run));
}

bool Shell::show(std::string_view label) {
  return window_operation(label, [this](const std::string& l) { do_show(l); });
}
bool Shell::hide(std::string_view label) {
  return window_operation(label, [this](const std::string& l) { do_hide(l); });
}
bool Shell::focus(std::string_view label) {
  return window_operation(label, [this](const std::string& l) { do_focus(l); });
}
bool Shell::minimize(std::string_view label) {
  return window_operation(label, [this](const std::string& l) { do_minimize(l); });
}
bool Shell::unminimize(std::string_view label) {
  return window_operation(label, [this](const std::string& l) { do_unminimize(l); });
}
bool Shell::maximize(std::string_view label) {
  return window_operation(label, [this](const std::string& l) { do_maximize(l); });
}
bool Shell::unmaximize(std::string_view label) {
  return window_operation(label, [this](const std::string& l) { do_unmaximize(l); });
}
bool Shell::start_system_move(std::string_view label) {
  return window_operation(label, [this](const std::string& l) { do_start_system_move(l); });
}
bool Shell::request_close(std::string_view label) {
  // Takes the same path as a close by the user, so on_window_event can prevent this one too.
  return window_operation(label, [this](const std::string& l) { handle_close_request(l); });
}
bool Shell::set_size(std::string_view label, LogicalSize size) {
  return window_operation(label, [this, size](const std::string& l) { do_set_size(l, size); });
}
bool Shell::set_min_size(std::string_view label, std::optional<LogicalSize> size) {
  return window_operation(label, [this, size](const std::string& l) {
    // The cache changes first, so a backend that reads the limits inside do_set_min_size sees the
    // new one. An empty size removes the limit.
    update_window_state(l, [&](WindowState& state) { state.min_size = size; });
    do_set_min_size(l, size);
  });
}
bool Shell::set_max_size(std::string_view label, std::optional<LogicalSize> size) {
  return window_operation(label, [this, size](const std::string& l) {
    update_window_state(l, [&](WindowState& state) { state.max_size = size; });
    do_set_max_size(l, size);
  });
}
bool Shell::set_position(std::string_view label, LogicalPoint position) {
  return window_operation(label, [this, position](const std::string& l) {
    // The scale is read when the task runs, not when the call was made, so a window that has
    // changed scale in between is placed by its current one.
    double scale = scale_factor(l).value_or(1.0);
    do_set_position(l, to_physical(position, scale));
  });
}
bool Shell::set_position(std::string_view label, PhysicalPoint position) {
  return window_operation(label,
                          [this, position](const std::string& l) { do_set_position(l, position); });
}
bool Shell::eval(std::string_view label, std::string script) {
  return window_operation(label, [this, script = std::move(script)](const std::string& l) {
    do_eval(l, script);
  });
}

void Shell::handle_close_request(const std::string& label) {
  WindowEvent event;
  event.kind = WindowEvent::Kind::kCloseRequested;
  event.label = label;
  if (config_.on_window_event) config_.on_window_event(*this, event);
  // The handler may have closed the window itself, so its presence is checked again before
  // do_close.
  if (event.close_prevented || !has_window(label)) return;
  do_close(label);
}

std::optional<WindowState> Shell::window_state(std::string_view label) const {
  MutexLock lock(mutex_);
  auto found = windows_.find(label);
  if (found == windows_.end()) return std::nullopt;
  // Returns a copy made under the lock, so its fields belong together; it does not follow later
  // changes.
  return found->second.state;
}

// Each generated query locks and copies a single field. Two queries in a row can straddle a
// change, so code that needs matching values, such as position and size, should take them from one
// window_state() call.
#define VASKEL_SHELL_QUERY(type, name, member)                            \
  std::optional<type> Shell::name(std::string_view label) const {         \
    MutexLock lock(mutex_);                                         \
    auto found = windows_.find(label);                                    \
    if (found == windows_.end()) return std::nullopt;                     \
    return found->second.state.member;                                    \
  }
VASKEL_SHELL_QUERY(bool, is_visible, visible)
VASKEL_SHELL_QUERY(bool, is_minimized, minimized)
VASKEL_SHELL_QUERY(bool, is_maximized, maximized)
VASKEL_SHELL_QUERY(PhysicalPoint, outer_position, outer_position)
VASKEL_SHELL_QUERY(PhysicalSize, outer_size, outer_size)
VASKEL_SHELL_QUERY(PhysicalSize, inner_size, inner_size)
VASKEL_SHELL_QUERY(double, scale_factor, scale_factor)
#undef VASKEL_SHELL_QUERY

std::optional<Monitor> Shell::monitor_of(std::string_view label) const {
  MutexLock lock(mutex_);
  auto found = windows_.find(label);
  if (found == windows_.end()) return std::nullopt;
  return found->second.state.monitor;
}

// ---- Events --------------------------------------------------------------------------------

void Shell::emit(std::string_view event, Json payload) {
  auto send = [this, name = std::string(event), payload = std::move(payload)] {
    do_emit(std::nullopt, name, payload);
  };
  // From the main thread the event goes out before emit returns. From other threads it is queued,
  // and it is lost without notice if the queue refuses it.
  if (is_main_thread()) send();
  else post_to_main(std::move(send));
}

void Shell::emit_to(std::string_view label, std::string_view event, Json payload) {
  auto send = [this, target = std::string(label), name = std::string(event),
               payload = std::move(payload)] { do_emit(target, name, payload); };
  if (is_main_thread()) send();
  else post_to_main(std::move(send));
}

void Shell::do_emit(const std::optional<std::string>& target, const std::string& event,
                    const Json& payload) {
  // Labels are gathered under the lock and served after its release, so do_deliver_event may use
  // the cache.
  std::vector<std::string> recipients;
  {
    MutexLock lock(mutex_);
    for (const auto& [label, entry] : windows_) {
      if (target && *target != label) continue;
      // A page counts as listening once it has finished loading or has sent a command with the
      // right key. Events for other windows are dropped, not kept for later; a page catches up
      // through on_page_listen.
      if (entry.state.page_loaded || entry.state.page_running) recipients.push_back(label);
    }
  }
  if (recipients.empty()) return;
  // Serialised once for all recipients, and not at all when there are none.
  std::string text = dump_compact(payload);
  for (const std::string& label : recipients) do_deliver_event(label, event, text);
}

// ---- Tray ----------------------------------------------------------------------------------

Status Shell::create_tray(TrayOptions options) {
  // Follows create_window: direct on the main thread, which must not wait for its own queue, and a
  // blocking round trip from any other.
  if (is_main_thread()) return create_tray_on_main(std::move(options));
  auto promise = std::make_shared<std::promise<Status>>();
  std::future<Status> future = promise->get_future();
  bool posted = post_to_main([this, promise, options = std::move(options)]() mutable {
    promise->set_value(create_tray_on_main(std::move(options)));
  });
  if (!posted) return make_error("窗口系统已停止，无法创建托盘图标");
  try {
    return future.get();
  } catch (const std::future_error&) {
    return make_error("窗口系统已停止，无法创建托盘图标");
  }
}

Status Shell::create_tray_on_main(TrayOptions options) {
  {
    MutexLock lock(mutex_);
    if (trays_.count(options.id) != 0) return make_error("托盘图标已存在：" + options.id);
  }
  // Unlike a window, a tray is entered only after the backend has built it, so a failure leaves
  // nothing to undo. Clicks reported meanwhile are looked up in posted tasks, which run after this
  // one has stored the callbacks.
  Status built = do_create_tray(options);
  if (!built) return built;
  MutexLock lock(mutex_);
  trays_[options.id] = TrayEntry{options.on_menu, options.on_icon};
  return {};
}

bool Shell::has_tray(std::string_view id) const {
  MutexLock lock(mutex_);
  return trays_.find(id) != trays_.end();
}

bool Shell::set_tray_menu(std::string_view id, TrayMenu menu) {
  if (!has_tray(id)) return false;
  auto run = [this, name = std::string(id), menu = std::move(menu)] {
    // Checked again, as time may pass between the call and the queued task.
    if (has_tray(name)) do_set_tray_menu(name, menu);
  };
  if (!is_main_thread()) return post_to_main(std::move(run));
  run();
  return true;
}

// ---- Desktop services ----------------------------------------------------------------------

std::optional<std::filesystem::path> Shell::known_folder(KnownFolder folder) const {
  const char* home = std::getenv("HOME");
  // An unset and an empty HOME both mean that no folder is known.
  if (home == nullptr || *home == '\0') return std::nullopt;
  std::filesystem::path base(home);
  std::error_code error;
  switch (folder) {
    case KnownFolder::kHome:
      return base;
    case KnownFolder::kDesktop:
      // The error_code overload turns a failed lookup into false instead of an exception. The home
      // folder above is returned without such a check.
      if (std::filesystem::is_directory(base / "Desktop", error)) return base / "Desktop";
      return std::nullopt;
    case KnownFolder::kDocuments:
      if (std::filesystem::is_directory(base / "Documents", error)) return base / "Documents";
      return std::nullopt;
  }
  return std::nullopt;
}

// ---- Reports from the backend --------------------------------------------------------------

void Shell::update_window_state(const std::string& label,
                                const std::function<void(WindowState&)>& change) {
  MutexLock lock(mutex_);
  auto found = windows_.find(label);
  // The change runs with mutex_ held, so it must stay short and must not call Shell methods that
  // take the lock. An unknown label is ignored, which covers reports that arrive after a window
  // has gone.
  if (found != windows_.end()) change(found->second.state);
}

void Shell::report_moved(const std::string& label, PhysicalPoint position) {
  update_window_state(label, [&](WindowState& state) { state.outer_position = position; });
  // The cache follows at once and the event later. After quick moves to 10,20 and 30,40 the first
  // handler call can carry 10,20 while outer_position() already answers 30,40.
  post_to_main([this, label, position] {
    WindowEvent event;
    event.kind = WindowEvent::Kind::kMoved;
    event.label = label;
    event.position = position;
    if (config_.on_window_event) config_.on_window_event(*this, event);
  });
}

void Shell::report_close_requested(const std::string& label) {
  post_to_main([this, label] {
    // Checked when the task runs, so a window destroyed while the request was queued gets no close
    // event.
    if (has_window(label)) handle_close_request(label);
  });
}

void Shell::report_destroyed(const std::string& label) {
  {
    MutexLock lock(mutex_);
    // Erased before the event is posted: operations still queued for the window are skipped, the
    // label is free again, and a kDestroyed handler finds no state under it unless a new window
    // has taken the label.
    windows_.erase(label);
  }
  post_to_main([this, label] {
    WindowEvent event;
    event.kind = WindowEvent::Kind::kDestroyed;
    event.label = label;
    if (config_.on_window_event) config_.on_window_event(*this, event);
  });
}

void Shell::report_page_load(const std::string& label, PageLoad load) {
  PageLoadHook hook;
  {
    MutexLock lock(mutex_);
    auto found = windows_.find(label);
    if (found == windows_.end()) return;
    // Any report other than kFinished clears both flags, so a window that starts a new page gets
    // no events until that page finishes or sends its first command.
    found->second.state.page_loaded = load == PageLoad::kFinished;
    found->second.state.page_running = load == PageLoad::kFinished;
    // Copied under the lock and called without it, so the hook may use the Shell and stays valid
    // if the entry is erased.
    hook = found->second.on_page_load;
  }
  if (!hook) return;
  post_to_main([this, label, load, hook = std::move(hook)] {
    if (has_window(label)) hook(*this, label, load);
  });
}

void Shell::report_command(CommandCall call, std::string_view key, CommandResponder reply) {
  // Compared on the reporting thread, before anything is queued or the cache is touched, so a call
  // with a wrong key does not mark the page as running.
  if (key != invoke_key_) {
    reply.reject(invalid_invoke_key_text(call.name));
    return;
  }
  // The page runtime sends 'null' for a command without arguments; handlers see an empty object
  // instead and can look up members directly.
  if (!call.arguments.is_object()) call.arguments = Json::object();
  if (call.window) {
    MutexLock lock(mutex_);
    auto found = windows_.find(*call.window);
    // Set here and not in the task below, so events sent while the command waits in the queue
    // already reach the page.
    if (found != windows_.end()) found->second.state.page_running = true;
  }
  post_to_main([this, call = std::move(call), reply = std::move(reply)] {
    // The shell's own commands come first, so a command handler cannot replace them.
    if (handle_runtime_command(call, reply)) return;
    bool handled = false;
    if (config_.command_handler) {
      try {
        // Returning true means the handler has taken the command, and it may keep a copy of reply
        // and answer later. If it drops every copy unanswered, the page gets null.
        handled = config_.command_handler(*this, call, reply);
      } catch (const std::exception& error) {
        // Has no effect if the handler had already answered before it threw, since the first
        // answer stands.
        reply.reject("命令 " + call.name + " 执行失败：" + error.what());
        return;
      }
    }
    if (!handled) reply.reject(command_not_found_text(call.name));
  });
}

bool Shell::handle_runtime_command(const CommandCall& call, const CommandResponder& reply) {
  if (call.name == kStartDragCommand) {
    // Already on the main thread, so the move starts before the answer goes out. The answer is
    // null even when the window is gone.
    if (call.window) start_system_move(*call.window);
    reply.resolve(nullptr);
    return true;
  }
  if (call.name == kListenCommand) {
    const std::optional<std::string_view> event = text_member(call.arguments, "event");
    // A missing event name, or a call from outside a window, skips the hook but still gets a null
    // answer.
    if (call.window && event && config_.on_page_listen && has_window(*call.window)) {
      try {
        // Lets the program send the page a state it announced earlier. The runtime stored its
        // listener before sending this command, so an event emitted here finds it.
        config_.on_page_listen(*this, *call.window, std::string(*event));
      } catch (const std::exception& error) {
        reply.reject("命令 " + call.name + " 执行失败：" + error.what());
        return true;
      }
    }
    // The page runtime ignores this answer, and a refusal too: it has already given its caller a
    // listener id of its own.
    reply.resolve(nullptr);
    return true;
  }
  return false;
}

void Shell::report_tray_menu(const std::string& tray_id, const std::string& item_id) {
  post_to_main([this, tray_id, item_id] {
    TrayMenuCallback callback;
    {
      MutexLock lock(mutex_);
      auto found = trays_.find(tray_id);
      if (found == trays_.end()) return;
      // Copied so the lock is free during the call; the callback may use set_tray_menu, which
      // takes mutex_ itself.
      callback = found->second.on_menu;
    }
    if (callback) callback(*this, item_id);
  });
}

void Shell::report_tray_icon(const std::string& tray_id, TrayIconEvent event) {
  post_to_main([this, tray_id, event] {
    TrayIconCallback callback;
    {
      MutexLock lock(mutex_);
      auto found = trays_.find(tray_id);
      // An icon event for an id without an entry is dropped silently, like a menu click.
      if (found == trays_.end()) return;
      callback = found->second.on_icon;
    }
    if (callback) callback(*this, event);
  });
}

}  // namespace vaskel
