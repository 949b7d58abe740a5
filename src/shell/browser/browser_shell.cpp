/*
 * Turns the back end's window calls into state changes and JSON announcements, and page traffic
 * into tasks for a single event loop. Frames reach on_text, which ties a connection to a window
 * label at hello and then posts loads and commands to the queue that run drains; responders send
 * answers back on the same connection. Events and hook calls look up the label's current
 * connection instead. Separate mutexes guard the loop, the connection maps and the fixture's data,
 * and no method here holds two of them at once. Creation goes through build, which starts the
 * server that origin and do_create_window rely on.
 */
#include "shell/browser/browser_shell.h"

#include <cstdio>
#include <regex>

#include "base/mutex.h"
#include "shell/browser/browser_runtime.h"
#include "shell/page_set.h"

namespace vaskel::browser {
namespace {

// Returns an owned copy, so the text stays valid after the parsed object is gone.
std::string text_of(const Json& object, std::string_view key, std::string_view fallback = "") {
  return std::string(text_member(object, key).value_or(fallback));
}

// The line and its newline go out in one fwrite, so announcements from different threads do not
// mix within a line. The flush matters when standard output is a pipe: without it the fixture
// could wait for a line still sitting in the buffer.
void write_line(const Json& line) {
  std::string text = dump_compact(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

// If the server cannot start, its error is returned and the half-built shell is destroyed with
// server_ still null, which stop_server allows for.
Result<std::shared_ptr<BrowserShell>> BrowserShell::build(ShellConfig config, Quit quit, Announce announce) {
  std::shared_ptr<BrowserShell> shell(new BrowserShell(std::move(config), std::move(quit), std::move(announce)));
  PageServer::Handlers handlers;
  BrowserShell* raw = shell.get();  // the server is stopped before the shell goes away
  handlers.page_bytes = [raw](const std::string& path) { return raw->page_bytes(path); };
  handlers.on_text = [raw](const PageServer::ConnectionPtr& connection, std::string text) {
    raw->on_text(connection, std::move(text));
  };
  handlers.on_close = [raw](const PageServer::ConnectionPtr& connection) {
    raw->on_close(connection);
  };
  auto server = PageServer::start(std::move(handlers));
  if (!server) return std::move(server).take_error();
  // Has to be set before the shell is handed out, since origin and do_create_window dereference it
  // without a check.
  shell->server_ = std::move(server).value();
  return shell;
}

// An empty announce falls back to write_line, so announce_ can be called everywhere without a
// test. An empty quit stays empty and is tested in quit().
BrowserShell::BrowserShell(ShellConfig config, Quit quit, Announce announce)
    : Shell(std::move(config)),
      quit_(std::move(quit)),
      announce_(announce ? std::move(announce) : Announce(write_line)) {}

BrowserShell::~BrowserShell() { stop_server(); }

std::string BrowserShell::origin() const { return server_->origin(); }

// The null check covers a shell whose server never started.
void BrowserShell::stop_server() {
  if (server_) server_->stop();
}

// ---- Loop ----------------------------------------------------------------------------------

int BrowserShell::run(RunEventCallback on_run_event) {
  // Goes out before begin_run and before the first queued task, so the fixture knows the origin
  // before either can announce anything.
  announce_(Json{{"type", "ready"}, {"origin", origin()}});
  begin_run(std::move(on_run_event));
  MutexLock lock(loop_mutex_);
  for (;;) {
    // Checked before the queue, so tasks still waiting when the exit code is set are not run.
    // Going round again after each wait also covers wake-ups without a new task.
    if (exit_code_) break;
    if (queue_.empty()) {
      lock.wait(loop_wake_);
      continue;
    }
    // The task is moved out and run with the lock released, because it may itself call
    // post_to_main or do_exit, and both take loop_mutex_.
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // destroyed outside the lock: it may answer a command
    lock.lock();
  }
  // Set in the same locked stretch that empties the queue, so no task can slip in afterwards and
  // stay there unrun.
  ended_ = true;
  std::deque<std::function<void()>> dropped;
  // Unrun tasks are swapped into a local and destroyed after the unlock, for the same reason as a
  // finished task: destroying one may run code that needs the lock.
  dropped.swap(queue_);
  int code = *exit_code_;
  lock.unlock();
  dropped.clear();
  announce_(Json{{"type", "exit"}, {"code", code}});
  return code;
}

// False means the task was refused because an exit code is set or the loop has ended. True only
// means it was queued: an exit code set before its turn still drops it.
bool BrowserShell::post_to_main(std::function<void()> task) {
  {
    MutexLock lock(loop_mutex_);
    if (ended_ || exit_code_) return false;
    queue_.push_back(std::move(task));
  }
  loop_wake_.notify_all();
  return true;
}

// Every window is announced closed and reported destroyed before the exit code is set. In the
// other order the loop could stop first, and post_to_main would refuse whatever those reports
// post.
void BrowserShell::do_exit(int exit_code) {
  for (const std::string& label : window_labels()) {
    announce_(Json{{"type", "closed"}, {"label", label}});
    report_destroyed(label);
  }
  MutexLock lock(loop_mutex_);
  exit_code_ = exit_code;
  loop_wake_.notify_all();
}

// ---- Control from the fixture -----------------------------------------------------------

void BrowserShell::handle_control_line(const std::string& line) {
  // A line that is not a JSON object is dropped without a reply, and so is an op that matches no
  // branch below.
  Result<Json> parsed = parse_json(line);
  if (!parsed || !parsed->is_object()) return;
  const Json& control = *parsed;
  std::string op = text_of(control, "op", "");
  if (op == "exit") {
    quit();
  } else if (op == "dialog_answer") {
    const Json* path = find_key(control, "path");
    MutexLock lock(data_mutex_);
    if (path && path->is_string()) {
      dialog_answers_.emplace_back(std::filesystem::path(path->get<std::string>()));
    } else {
      // Null, a missing path and a value that is not text all queue a cancelled dialog. The entry
      // still takes its place in the order, so it uses up exactly one dialog.
      dialog_answers_.emplace_back(std::nullopt);
    }
  } else if (op == "launch_at_login_error") {
    // {"error": text} makes every later switch fail with it; null makes them pass again.
    MutexLock lock(data_mutex_);
    if (text_member(control, "error")) launch_at_login_error_ = text_of(control, "error");
    else launch_at_login_error_.reset();
  } else if (op == "emit") {
    // Stands in for a back-end emitter, for page tests of events no command sends yet.
    const Json* payload = find_key(control, "payload");
    // A missing payload is sent as null. Whether target is present as text decides between one
    // window and all of them.
    std::string event = text_of(control, "event", "");
    std::optional<std::string> target = text_member(control, "target")
                                            ? std::optional<std::string>(text_of(control, "target"))
                                            : std::nullopt;
    if (target) emit_to(*target, event, payload ? *payload : Json(nullptr));
    else emit(event, payload ? *payload : Json(nullptr));
  } else if (op == "eval") {
    // Stands in for the back end's script evaluation in a window.
    eval(text_of(control, "label", ""), text_of(control, "script", ""));
  } else if (op == "create_window") {
    WindowOptions options;
    options.label = text_of(control, "label", "");
    options.page = text_of(control, "page", "index.html");
    // The control line carries no title, so the label doubles as one.
    options.title = options.label;
    // The fixture gets no return value for a control line, so a refusal is announced as an error
    // line instead.
    Status created = create_window(std::move(options));
    if (!created) {
      announce_(Json{{"type", "error"}, {"op", op}, {"error", created.error()}});
    }
  }
}

void BrowserShell::quit() {
  // The program's own way out: save, exit backup, end with 0.
  run_on_main_thread([this] {
    // Without a quit function the shell asks for exit code 0 directly.
    if (quit_) quit_(*this);
    else request_exit(0);
  });
}

// ---- Pages and the channel ------------------------------------------------------------------

std::optional<std::string> BrowserShell::page_bytes(const std::string& path) {
  {
    // The lock is released while the file is fetched, so a slow page does not hold up other users
    // of the data. Two requests for the same new path may both fetch it, and the later result
    // replaces the earlier one.
    MutexLock lock(data_mutex_);
    auto found = decoded_pages_.find(path);
    if (found != decoded_pages_.end()) return found->second;
  }
  // A path with no page is not remembered, so it is looked up again on each request.
  std::optional<std::string> bytes = page_file(pages(), path);
  if (!bytes) return std::nullopt;
  MutexLock lock(data_mutex_);
  decoded_pages_.insert_or_assign(path, *bytes);
  return bytes;
}

// Returns a shared pointer, so the caller can send after the lock is released even if on_close
// removes the entry meanwhile. Null means no page has greeted for this label, or its connection
// has closed.
PageServer::ConnectionPtr BrowserShell::connection_for(const std::string& label) {
  MutexLock lock(connections_mutex_);
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

// A connection has to say hello before anything else. Later frames are handled under the label
// recorded then, and the work itself runs on the loop through post_to_main. Text that is not a
// JSON object is ignored and the connection stays open.
void BrowserShell::on_text(const PageServer::ConnectionPtr& connection, std::string text) {
  Result<Json> parsed = parse_json(text);
  if (!parsed || !parsed->is_object()) return;
  const Json& message = *parsed;
  std::string type = text_of(message, "type", "");

  // Copied out under the lock so that closing and posting below happen without it. Empty means
  // this connection has not greeted yet.
  std::optional<std::string> label;
  {
    MutexLock lock(connections_mutex_);
    auto found = labels_.find(connection.get());
    if (found != labels_.end()) label = found->second;
  }

  if (type == "hello") {
    std::string key = text_of(message, "key", "");
    std::string claimed = text_of(message, "label", "");
    // Only a page that knows the key may speak, and only for a window that exists.
    if (label || key != invoke_key() || !has_window(claimed)) {
      connection->close(1008);
      return;
    }
    {
      MutexLock lock(connections_mutex_);
      // Both maps change under one lock, so on_close never sees half a greeting. When a page
      // reloads, its new connection takes over the windows_ entry while the old one keeps its
      // labels_ entry until it closes.
      labels_[connection.get()] = claimed;
      windows_[claimed] = connection;
    }
    // The queue is first in, first out, so this start is reported before the finish that the same
    // connection's "loaded" message posts.
    post_to_main([this, claimed] { report_page_load(claimed, PageLoad::kStarted); });
    return;
  }
  if (!label) {
    connection->close(1008);
    return;
  }
  if (type == "loaded") {
    post_to_main([this, label = *label] {
      report_page_load(label, PageLoad::kFinished);
      announce_(Json{{"type", "loaded"}, {"label", label}});
    });
  } else if (type == "invoke") {
    const Json* id = find_key(message, "id");
    // Without an integer id there is nothing to address an answer to, so the message is dropped.
    if (!id || !id->is_number_integer()) return;
    Json answer_id = *id;
    // Held weakly so that a command still running does not keep a closed page's connection alive.
    // Its answer is then discarded.
    std::weak_ptr<PageServer::Connection> weak = connection;
    // The responder has two ways to answer: the first takes a result and writes value or error,
    // the second takes a value that is already JSON text and skips parsing it. The page rejects
    // its promise if the frame has an error member and resolves it otherwise.
    CommandResponder reply(
        [weak, answer_id](Result<Json> answer) {
          auto target = weak.lock();
          if (!target) return;
          Json frame{{"type", "answer"}, {"id", answer_id}};
          if (answer) frame["value"] = std::move(answer).value();
          else frame["error"] = answer.error();
          target->send_text(dump_compact(frame));
        },
        [weak, answer_id](std::string json_text) {
          auto target = weak.lock();
          if (!target) return;
          // The frame dump_compact would write, with the value spliced in as it stands.
          std::string frame = R"({"id":)" + dump_compact(answer_id) + R"(,"type":"answer","value":)";
          // Room for the value and the closing brace. With id 7 and the text [1] the frame becomes
          // {"id":7,"type":"answer","value":[1]}. The text is not checked, so it has to be
          // complete JSON or the page cannot parse the frame.
          frame.reserve(frame.size() + json_text.size() + 1);
          frame += json_text;
          frame += '}';
          target->send_text(frame);
        });
    CommandCall call;
    call.name = text_of(message, "command", "");
    const Json* args = find_key(message, "args");
    // Missing or non-object arguments become an empty object, so the command is handed an object
    // in every case.
    call.arguments = args && args->is_object() ? *args : Json::object();
    // Taken from the greeting, not from this message, so a page cannot issue a command in another
    // window's name.
    call.window = *label;
    std::string key = text_of(message, "key", "");
    // The key travels with the call for report_command to deal with. The lambda is mutable because
    // it moves the call out when it runs, which is fine as the loop runs each task once.
    post_to_main([this, call = std::move(call), key = std::move(key), reply]() mutable {
      report_command(std::move(call), key, reply);
    });
  }
}

void BrowserShell::on_close(const PageServer::ConnectionPtr& connection) {
  MutexLock lock(connections_mutex_);
  auto found = labels_.find(connection.get());
  // A connection that closes without an accepted hello was never recorded.
  if (found == labels_.end()) return;
  auto current = windows_.find(found->second);
  // Removed only if this is still the label's current connection. If a page on connection A
  // reloads as B and A closes afterwards, the entry already holds B and has to stay, or events
  // would stop reaching the new page.
  if (current != windows_.end() && current->second == connection) windows_.erase(current);
  labels_.erase(found);
}

// The payload is already JSON text and goes in as it stands, while the event name is encoded here.
// With no greeted page the event is dropped, not kept for later.
void BrowserShell::do_deliver_event(const std::string& label, const std::string& event,
                                    const std::string& payload_json) {
  PageServer::ConnectionPtr connection = connection_for(label);
  if (!connection) return;
  connection->send_text(R"({"type":"event","name":)" + dump_compact(Json(event)) +
                        R"(,"payload":)" + payload_json + "}");
}

void BrowserShell::do_eval(const std::string& label, const std::string& script) {
  // The back end calls page hooks as "window.__NAME__ && window.__NAME__(arguments);", the
  // arguments JSON literals. Those go over the channel in order with the events; anything
  // else is left to the fixture.
  static const std::regex kHookCall(
      R"(^\s*window\.(__[A-Z0-9_]+__)\s*&&\s*window\.\1\(([\s\S]*)\)\s*;?\s*$)");
  std::smatch match;
  if (std::regex_match(script, match, kHookCall)) {
    // The brackets turn the argument list into a JSON array: window.__PING__ && window.__PING__(1,
    // "a"); gives the name __PING__ and the array [1,"a"], and an empty list gives []. The pattern
    // requires the same name in both places.
    Result<Json> args = parse_json("[" + match[2].str() + "]");
    PageServer::ConnectionPtr connection = connection_for(label);
    // Arguments that are not JSON, or a window without a greeted page, fall through to the eval
    // announcement below.
    if (args && connection) {
      connection->send_text(dump_compact(
          Json{{"type", "hook"}, {"name", match[1].str()}, {"args", std::move(args).value()}}));
      return;
    }
  }
  announce_(Json{{"type", "eval"}, {"label", label}, {"script", script}});
}

// ---- Windows -------------------------------------------------------------------------------

Status BrowserShell::do_create_window(const WindowOptions& options) {
  std::string page = options.page;
  // The origin has no trailing slash, so "index.html" becomes "/index.html" and an empty page
  // becomes "/".
  if (page.empty() || page[0] != '/') page = "/" + page;
  std::string channel = "ws://127.0.0.1:" + std::to_string(server_->port()) + std::string(kChannelPath);
  std::string init = browser_runtime_script(invoke_key(), channel, options.label);
  // The newline ends a line comment the first script might close with, and the semicolon keeps the
  // second script from being read as a continuation of its last expression.
  if (!options.init_script.empty()) init += "\n;" + options.init_script;
  announce_(Json{{"type", "window"},
                 {"label", options.label},
                 {"url", origin() + page},
                 {"visible", options.visible},
                 {"init", init}});
  // Success means the window was announced. Nothing here waits for the fixture to open it.
  return {};
}

void BrowserShell::announce_op(const std::string& label, std::string op) {
  announce_(Json{{"type", "op"}, {"label", label}, {"op", std::move(op)}});
}

// Like the other operations that do both, this updates the stored state before announcing, so a
// test that reacts to the line finds the new state in place.
void BrowserShell::do_show(const std::string& label) {
  update_window_state(label, [](WindowState& state) { state.visible = true; });
  announce_op(label, "show");
}
void BrowserShell::do_hide(const std::string& label) {
  // Hiding also clears focus, and do_show does not bring it back.
  update_window_state(label, [](WindowState& state) {
    state.visible = false;
    state.focused = false;
  });
  announce_op(label, "hide");
}
void BrowserShell::do_focus(const std::string& label) {
  update_window_state(label, [](WindowState& state) { state.focused = true; });
  announce_op(label, "focus");
}
void BrowserShell::do_minimize(const std::string& label) {
  update_window_state(label, [](WindowState& state) { state.minimized = true; });
  announce_op(label, "minimize");
}
void BrowserShell::do_unminimize(const std::string& label) {
  update_window_state(label, [](WindowState& state) { state.minimized = false; });
  announce_op(label, "unminimize");
}
void BrowserShell::do_maximize(const std::string& label) {
  update_window_state(label, [](WindowState& state) { state.maximized = true; });
  announce_op(label, "maximize");
}
void BrowserShell::do_unmaximize(const std::string& label) {
  update_window_state(label, [](WindowState& state) { state.maximized = false; });
  announce_op(label, "unmaximize");
}
void BrowserShell::do_start_system_move(const std::string& label) {
  announce_op(label, "start_system_move");
}
void BrowserShell::do_set_size(const std::string& label, LogicalSize size) {
  // The logical size is scaled and cut to whole pixels: 800.5 by 600 at scale 1.5 gives 1200.75 by
  // 900, stored as 1200 by 900. Inner and outer size are equal because no window frame is
  // modelled. The announcement keeps the logical size, here 800x600.
  update_window_state(label, [size](WindowState& state) {
    PhysicalSize physical{static_cast<std::int64_t>(size.width * state.scale_factor),
                          static_cast<std::int64_t>(size.height * state.scale_factor)};
    state.inner_size = physical;
    state.outer_size = physical;
  });
  announce_op(label, "set_size " + std::to_string(static_cast<long long>(size.width)) + "x" +
                         std::to_string(static_cast<long long>(size.height)));
}
// Limits are only recorded: no op line is written and do_set_size does not apply them. An empty
// size removes the limit.
void BrowserShell::do_set_min_size(const std::string& label, std::optional<LogicalSize> size) {
  update_window_state(label, [size](WindowState& state) { state.min_size = size; });
}
void BrowserShell::do_set_max_size(const std::string& label, std::optional<LogicalSize> size) {
  update_window_state(label, [size](WindowState& state) { state.max_size = size; });
}
// The position is already in physical pixels, so unlike the size it is not scaled.
void BrowserShell::do_set_position(const std::string& label, PhysicalPoint position) {
  update_window_state(label, [position](WindowState& state) { state.outer_position = position; });
  announce_op(label, "set_position " + std::to_string(position.x) + "," + std::to_string(position.y));
}
// Announces before reporting, the same order do_exit uses for each window.
void BrowserShell::do_close(const std::string& label) {
  announce_(Json{{"type", "closed"}, {"label", label}});
  report_destroyed(label);
}

// Reports success without making a tray, so start-up code that needs one can carry on.
Status BrowserShell::do_create_tray(const TrayOptions&) { return {}; }
void BrowserShell::do_set_tray_menu(const std::string&, const TrayMenu&) {}

// ---- Desktop stand-ins ---------------------------------------------------------------------

Status BrowserShell::set_launch_at_login(bool enabled) {
  MutexLock lock(data_mutex_);
  // A forced failure returns before the assignment, so the stored setting keeps its last value.
  if (launch_at_login_error_) return make_error(*launch_at_login_error_);
  launch_at_login_ = enabled;
  return {};
}

Result<bool> BrowserShell::is_launch_at_login_enabled() const {
  MutexLock lock(data_mutex_);
  return launch_at_login_;
}

// Announces the dialog and takes the next answer at once, without waiting for the fixture, so a
// test has to queue its answer before the dialog is opened. Open and save dialogs draw from the
// same queue.
Result<std::optional<std::filesystem::path>> BrowserShell::next_dialog_answer(
    std::string kind, const FileDialogOptions& options) {
  announce_(Json{{"type", "dialog"}, {"kind", std::move(kind)}, {"title", options.title},
                 {"proposed", options.proposed_name}});
  MutexLock lock(data_mutex_);
  // No queued answer counts as a cancelled dialog, not as an error.
  if (dialog_answers_.empty()) return std::optional<std::filesystem::path>();
  std::optional<std::filesystem::path> answer = dialog_answers_.front();
  dialog_answers_.pop_front();
  return answer;
}

Result<std::optional<std::filesystem::path>> BrowserShell::open_file_dialog(
    const FileDialogOptions& options) {
  return next_dialog_answer("open", options);
}

Result<std::optional<std::filesystem::path>> BrowserShell::save_file_dialog(
    const FileDialogOptions& options) {
  return next_dialog_answer("save", options);
}

// Nothing is opened: the path is announced for the test to check and the call succeeds.
Status BrowserShell::open_with_default_handler(const std::filesystem::path& path) {
  announce_(Json{{"type", "open"}, {"path", path.string()}});
  return {};
}

std::optional<Monitor> BrowserShell::primary_monitor() const {
  // At scale 1.0 logical and physical sizes are the same number.
  return Monitor{{0, 0}, {1920, 1080}, 1.0};
}
std::optional<PhysicalPoint> BrowserShell::cursor_position() const { return PhysicalPoint{0, 0}; }
std::optional<bool> BrowserShell::left_button_down() const { return false; }

}  // namespace vaskel::browser
