/*
 * Implements the shell on GTK 3, WebKitGTK and X11. build_gtk_shell initialises the toolkit and
 * creates the one GtkShell; run then drives the GTK loop until do_exit stores a code and quits it.
 * Windows, trays and the exit code belong to the main thread, and other threads reach it through
 * post_to_main, whose queue is drained by idle callbacks. Windows report back through the observer
 * methods, which copy their state into the base class and pass events on. Monitor and pointer
 * queries work from any thread, through a cached value and a separate X connection, each with its
 * own mutex.
 */
#include "shell/gtk/gtk_shell.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#undef Status  // Xlib's macro clashes with vaskel::Status

#include <atomic>
#include <cmath>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "base/decimal.h"
#include "base/mutex.h"
#include "shell/gtk/file_dialogs.h"
#include "shell/gtk/launch_at_login.h"
#include "shell/gtk/page_protocol.h"
#include "shell/gtk/runtime_script.h"
#include "shell/gtk/tray_icon.h"
#include "shell/gtk/web_context.h"
#include "shell/gtk/web_window.h"
#include "shell/page_set.h"

namespace vaskel {
namespace {

using gtk::WebWindow;

// Set by build_gtk_shell and cleared again only when GTK fails to initialise, so that a later
// attempt is possible.
std::atomic<bool> g_shell_built{false};

// The inspector port when `browser_args` carries a plain numeric --remote-debugging-port.
int inspector_port_from(const std::string& browser_args) {
  static constexpr std::string_view kFlag = "--remote-debugging-port=";
  size_t start = 0;
  while (start < browser_args.size()) {
    size_t end = browser_args.find(' ', start);
    // The last word has no space after it and ends with the string.
    if (end == std::string::npos) end = browser_args.size();
    std::string_view word(browser_args.data() + start, end - start);
    if (word.substr(0, kFlag.size()) == kFlag) {
      // The first word with the flag decides. In "--a --remote-debugging-port=9222" the second
      // word starts at 4 and gives 9222; text that does not parse gives 0, the same as no flag.
      const std::optional<std::uint16_t> port = parse_decimal<std::uint16_t>(word.substr(kFlag.size()));
      return port.value_or(0);
    }
    start = end + 1;
  }
  return 0;
}

// GDK reports geometry in logical units, so position and size are multiplied by the scale: a 1920
// x 1080 area at scale 2 becomes 3840 x 2160. A null monitor gives none.
std::optional<Monitor> monitor_from(GdkMonitor* monitor) {
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  int scale = gdk_monitor_get_scale_factor(monitor);
  if (scale < 1) scale = 1;
  Monitor result;
  result.position = {static_cast<std::int64_t>(area.x) * scale, static_cast<std::int64_t>(area.y) * scale};
  result.size = {static_cast<std::int64_t>(area.width) * scale, static_cast<std::int64_t>(area.height) * scale};
  result.scale_factor = scale;
  return result;
}

std::optional<Monitor> primary_monitor_now() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // X11 need not have a primary monitor marked; the first one then stands in.
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  return monitor_from(monitor);
}

// Every window, dialogs included, shows the program's icon unless it sets its own.
void set_default_window_icon(const std::string& png) {
  if (png.empty()) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
  // The loader must be closed even after a failed write, so close comes first in the condition.
  // The pixbuf belongs to the loader, and GTK takes its own reference before the loader is
  // released below.
  if (gdk_pixbuf_loader_close(loader, nullptr) && written) {
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_default_icon(icon);
  }
  g_object_unref(loader);
}

// The GTK side of Shell. It must be owned by a shared_ptr, since on_command takes a weak pointer
// to it. The do_ methods and the window observer run on the main thread and use the maps without a
// lock; what other threads may call goes through one of the three mutexes.
class GtkShell final : public Shell, private gtk::WebWindowObserver {
 public:
  explicit GtkShell(ShellConfig config, std::string display_name)
      : Shell(std::move(config)) {
    // A connection of our own for pointer queries from any thread, so they never wait for
    // the main loop; used only under pointer_mutex_.
    pointer_display_ = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    set_default_window_icon(identity().icon_png);
    // Fills the cache before the first reader; the signals below keep it current, so
    // primary_monitor never has to call GDK from another thread.
    refresh_primary_monitor();
    GdkDisplay* display = gdk_display_get_default();
    g_signal_connect_swapped(display, "monitor-added", G_CALLBACK(+[](GtkShell* self) {
                               self->refresh_primary_monitor();
                             }), this);
    g_signal_connect_swapped(display, "monitor-removed", G_CALLBACK(+[](GtkShell* self) {
                               self->refresh_primary_monitor();
                             }), this);
    // Covers a monitor that stays connected but changes its size or position, which the two
    // signals above do not report.
    g_signal_connect_swapped(gdk_display_get_default_screen(display), "monitors-changed",
                             G_CALLBACK(+[](GtkShell* self) { self->refresh_primary_monitor(); }), this);
  }

  ~GtkShell() override {
    if (pointer_display_ != nullptr) XCloseDisplay(pointer_display_);
  }

  // The engine and toolkit versions in use at run time, e.g. "WebKitGTK 2.50 / GTK 3.24".
  std::string framework() const override {
    return "WebKitGTK " + std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
           " / GTK " + std::to_string(gtk_get_major_version()) + "." + std::to_string(gtk_get_minor_version());
  }

  int run(RunEventCallback on_run_event) override {
    begin_run(std::move(on_run_event));
    // The code may already be set if do_exit ran before the loop started. Entering gtk_main then
    // would block, because the quit request was not made.
    if (!exit_code_.has_value()) {
      loop_running_ = true;
      gtk_main();
      loop_running_ = false;
    }
    {
      // Setting the flag and clearing the queue under one lock leaves no gap: a task is either
      // queued before this and dropped here, or refused by post_to_main.
      MutexLock lock(queue_mutex_);
      loop_ended_ = true;
      queue_.clear();
    }
    return exit_code_.value_or(0);
  }

  // ---- desktop services ------------------------------------------------------------------
  Status set_launch_at_login(bool enabled) override {
    gtk::LaunchAtLogin service = launch_at_login_service();
    return enabled ? service.enable() : service.disable();
  }

  Result<bool> is_launch_at_login_enabled() const override {
    return launch_at_login_service().is_enabled();
  }

  Result<std::optional<std::filesystem::path>> open_file_dialog(const FileDialogOptions& options) override {
    return run_dialog(gtk::FileDialogKind::kOpenFile, options);
  }

  Result<std::optional<std::filesystem::path>> save_file_dialog(const FileDialogOptions& options) override {
    return run_dialog(gtk::FileDialogKind::kSaveFile, options);
  }

  Status open_with_default_handler(const std::filesystem::path& path) override {
    GError* error = nullptr;
    // g_filename_to_uri accepts only absolute paths, so a relative one is resolved against the
    // working directory first.
    char* uri = g_filename_to_uri(std::filesystem::absolute(path).c_str(), nullptr, &error);
    if (uri == nullptr) {
      // The message is copied before the GError that owns it is freed.
      std::string text = error != nullptr ? error->message : "路径无效";
      if (error != nullptr) g_error_free(error);
      return make_error(text);
    }
    gboolean launched = g_app_info_launch_default_for_uri(uri, nullptr, &error);
    g_free(uri);
    if (!launched) {
      std::string text = error != nullptr ? error->message : "没有可以打开它的程序";
      if (error != nullptr) g_error_free(error);
      return make_error(text);
    }
    return {};
  }

  std::optional<Monitor> primary_monitor() const override {
    // Returns a copy of the cached value, so the caller holds nothing that a monitor change could
    // alter.
    MutexLock lock(monitor_mutex_);
    return primary_monitor_;
  }

  std::optional<PhysicalPoint> cursor_position() const override {
    auto pointer = query_pointer();
    if (!pointer) return std::nullopt;
    return pointer->first;
  }

  // The XDG user folders, which carry localised names ("桌面", "文档") on a Chinese desktop.
  std::optional<std::filesystem::path> known_folder(KnownFolder folder) const override {
    if (folder == KnownFolder::kHome) return Shell::known_folder(folder);
    const char* path = g_get_user_special_dir(folder == KnownFolder::kDesktop ? G_USER_DIRECTORY_DESKTOP
                                                                                : G_USER_DIRECTORY_DOCUMENTS);
    std::error_code error;
    // The XDG setting may be absent or name a folder that does not exist; both cases fall back to
    // the base class. The error-code overload reports an unreadable path as no directory instead
    // of throwing.
    if (path != nullptr && std::filesystem::is_directory(path, error)) return std::filesystem::path(path);
    return Shell::known_folder(folder);
  }

  std::optional<bool> left_button_down() const override {
    auto pointer = query_pointer();
    if (!pointer) return std::nullopt;
    return pointer->second;
  }

 protected:
  // ---- main-thread queue -------------------------------------------------------------------
  bool post_to_main(std::function<void()> task) override {
    {
      MutexLock lock(queue_mutex_);
      // True means only that the task was accepted: run drops whatever is still queued when the
      // loop ends.
      if (loop_ended_) return false;
      queue_.push_back(std::move(task));
    }
    // One idle source per task; each runs the oldest task, so order holds whatever order
    // GLib picks among equal sources.
    g_idle_add_full(G_PRIORITY_DEFAULT, &GtkShell::run_one_task, this, nullptr);
    return true;
  }

  // ---- windows ---------------------------------------------------------------------------
  Status do_create_window(const WindowOptions& options) override {
    // The context is created with the first window and shared by the later ones. The inspector
    // port therefore comes from the first window's `browser_args`, and those of later windows have
    // no effect on it.
    if (context_ == nullptr) {
      gtk::WebContextOptions context_options;
      context_options.data_folder = gtk::default_website_data_folder();
      context_options.cache_folder = gtk::default_website_cache_folder();
      context_options.inspector_port = inspector_port_from(options.browser_args);
      context_options.read_page = [this](const std::string& path) { return page_file(pages(), path); };
      context_ = gtk::create_web_context(std::move(context_options));
      runtime_ = gtk::runtime_script(invoke_key());
    }
    gtk::WebWindowOptions window;
    window.label = options.label;
    window.page_path = options.page;
    window.title = options.title;
    window.inner_size = {options.inner_size.width, options.inner_size.height};
    window.centered = !options.position.has_value();
    if (options.position) {
      // The requested position is logical and is scaled by the primary monitor: (100, 50) at scale
      // 2 becomes (200, 100). Without a known monitor the scale is 1.
      double scale = primary_monitor() ? primary_monitor()->scale_factor : 1.0;
      window.position = std::make_pair(options.position->x * scale, options.position->y * scale);
    }
    if (options.min_size) window.min_size = gtk::Size2{options.min_size->width, options.min_size->height};
    if (options.max_size) window.max_size = gtk::Size2{options.max_size->width, options.max_size->height};
    window.resizable = options.resizable;
    window.decorated = options.decorations;
    window.transparent = options.transparent;
    window.always_on_top = options.always_on_top;
    window.skip_taskbar = options.skip_taskbar;
    window.visible = options.visible;
    window.focused = options.focused;
    window.render_while_hidden = options.render_while_hidden;
    window.init_script = options.init_script;
    // The window reports its state through the observer while it is being built.
    auto* created = new WebWindow(context_, window, runtime_, *this);
    // Registered only after the constructor returns, so find does not see the window during its
    // construction. The map holds a plain pointer; on_destroyed removes the entry and deletes the
    // object.
    windows_[options.label] = created;
    push_state(*created);
    return {};
  }

  // In this group of operations a label without a window is ignored: find returns null and nothing
  // is called.
  void do_show(const std::string& label) override { with_window(label, &WebWindow::show); }
  void do_hide(const std::string& label) override { with_window(label, &WebWindow::hide); }
  void do_focus(const std::string& label) override { with_window(label, &WebWindow::focus); }
  void do_minimize(const std::string& label) override { with_window(label, &WebWindow::minimize); }
  void do_unminimize(const std::string& label) override { with_window(label, &WebWindow::unminimize); }
  void do_maximize(const std::string& label) override { with_window(label, &WebWindow::maximize); }
  void do_unmaximize(const std::string& label) override { with_window(label, &WebWindow::unmaximize); }
  void do_start_system_move(const std::string& label) override {
    with_window(label, &WebWindow::start_drag);
  }

  void do_set_size(const std::string& label, LogicalSize size) override {
    if (WebWindow* window = find(label)) window->set_size({size.width, size.height});
  }

  void do_set_min_size(const std::string& label, std::optional<LogicalSize> size) override {
    if (WebWindow* window = find(label)) {
      window->set_min_size(size ? std::optional<gtk::Size2>(gtk::Size2{size->width, size->height})
                                : std::nullopt);
    }
  }

  void do_set_max_size(const std::string& label, std::optional<LogicalSize> size) override {
    if (WebWindow* window = find(label)) {
      window->set_max_size(size ? std::optional<gtk::Size2>(gtk::Size2{size->width, size->height})
                                : std::nullopt);
    }
  }

  void do_set_position(const std::string& label, PhysicalPoint position) override {
    if (WebWindow* window = find(label)) {
      // Already physical, so it is not scaled here as the logical position in do_create_window is.
      window->set_position(static_cast<double>(position.x), static_cast<double>(position.y));
    }
  }

  void do_eval(const std::string& label, const std::string& script) override {
    if (WebWindow* window = find(label)) window->evaluate_script(script);
  }

  void do_close(const std::string& label) override {
    if (WebWindow* window = find(label)) window->destroy();
  }

  void do_deliver_event(const std::string& label, const std::string& event,
                        const std::string& payload_json) override {
    if (WebWindow* window = find(label)) window->deliver_event(event, payload_json);
  }

  // ---- tray ------------------------------------------------------------------------------
  Status do_create_tray(const TrayOptions& options) override {
    // Replacing the entry would silently destroy the existing icon, so a repeated id is an error.
    if (trays_.count(options.id) != 0) return make_error("托盘图标已存在：" + options.id);
    std::string icon_path;
    const std::string& png = options.icon_png ? *options.icon_png : identity().icon_png;
    if (!png.empty()) {
      Result<std::string> written = write_icon_file(options.id, png);
      // A failed write is not fatal: the tray is still created, with an empty icon path.
      if (written.ok()) icon_path = *written;
    }
    // The callbacks outlive this call, so they capture their own copy of the id and not a
    // reference into `options`.
    std::string id = options.id;
    auto tray = std::make_unique<gtk::TrayIcon>(
        options.id, icon_path, options.tooltip,
        [this, id](const std::string& item) { report_tray_menu(id, item); },
        [this, id]() { report_tray_icon(id, TrayIconEvent::kSecondaryActivation); });
    tray->set_menu(convert_menu(options.menu));
    trays_[options.id] = std::move(tray);
    return {};
  }

  void do_set_tray_menu(const std::string& id, const TrayMenu& menu) override {
    auto found = trays_.find(id);
    if (found != trays_.end()) found->second->set_menu(convert_menu(menu));
  }

  void do_exit(int exit_code) override {
    // Set before the windows are destroyed: on_destroyed sees the code and does not ask for
    // another exit when the last window goes.
    exit_code_ = exit_code;
    // Copy first: destroying a window removes it from the map.
    std::vector<WebWindow*> living;
    for (auto& [label, window] : windows_) living.push_back(window);
    for (WebWindow* window : living) window->destroy();
    trays_.clear();
    // gtk_main_quit needs a running loop. Before that, the stored code alone makes run skip the
    // loop.
    if (loop_running_) gtk_main_quit();
  }

 private:
  // ---- observer of the windows (main thread) -------------------------------------------
  void on_command(WebWindow& window, std::string command, std::string args_json,
                  std::string key, gtk::CommandReply reply) override {
    // Shared because both responder callbacks, and the tasks they post, need the same reply.
    auto shared_reply = std::make_shared<gtk::CommandReply>(std::move(reply));
    // Weak, so that an unanswered command does not keep the shell alive.
    std::weak_ptr<Shell> weak = weak_from_this();
    // Observer calls arrive on the main thread, so the current id is the main thread's.
    std::thread::id main_thread = std::this_thread::get_id();
    // The responder may answer from any thread; WebKit objects are touched on the main one.
    auto on_main = [shared_reply, weak, main_thread](std::function<void()> finish) {
      if (std::this_thread::get_id() == main_thread) {
        finish();
        return;
      }
      ShellPtr shell = weak.lock();
      // When the task cannot be posted, the shared_ptr allocated below is deliberately never
      // deleted. It keeps the count above zero, so the reply's destructor does not run on this
      // thread.
      if (!shell || !shell->run_on_main_thread(std::move(finish))) {
        // The loop has ended: the page is gone with it; never touch WebKit from here.
        new std::shared_ptr<gtk::CommandReply>(shared_reply);
      }
    };
    // The first callback takes a result, which is serialised or turned into a rejection; the
    // second takes text that is already JSON and passes it on unchanged.
    CommandResponder responder(
        [shared_reply, on_main](Result<Json> answer) {
          on_main([shared_reply, answer = std::move(answer)]() {
            if (answer.ok()) {
              shared_reply->resolve_json(dump_compact(*answer));
            } else {
              shared_reply->reject(answer.error());
            }
          });
        },
        [shared_reply, on_main](std::string json_text) {
          on_main([shared_reply, json_text = std::move(json_text)]() { shared_reply->resolve_json(json_text); });
        });
    CommandCall call;
    call.name = std::move(command);
    call.window = window.label();
    // Empty text and "null" both leave the arguments at their default instead of being parsed.
    if (!args_json.empty() && args_json != "null") {
      Result<Json> parsed = parse_json(args_json);
      if (!parsed.ok()) {
        // Answered here, so a command with broken arguments does not reach report_command.
        responder.reject("命令 " + call.name + " 的参数不是有效的 JSON");
        return;
      }
      call.arguments = std::move(*parsed);
    }
    report_command(std::move(call), key, responder);
  }

  void on_page_load(WebWindow& window, bool finished) override {
    // The state changes before the report, so a listener that reads it sees the new value. A start
    // sets the flag back to false, which covers a reload.
    update_window_state(window.label(), [finished](WindowState& state) { state.page_loaded = finished; });
    report_page_load(window.label(), finished ? PageLoad::kFinished : PageLoad::kStarted);
  }

  void on_state_changed(WebWindow& window) override { push_state(window); }

  void on_moved(WebWindow& window, std::int64_t x, std::int64_t y) override {
    report_moved(window.label(), PhysicalPoint{x, y});
  }

  bool on_close_requested(WebWindow& window) override {
    // The program decides, then closes through do_close.
    report_close_requested(window.label());
    return false;
  }

  void on_destroyed(WebWindow& window) override {
    // Copied because the window is deleted before the label is used for the report.
    std::string label = window.label();
    auto found = windows_.find(label);
    // The pointer is compared as well, so that an entry under the same label that belongs to
    // another window stays. Erasing precedes the report, so code run by it no longer finds the
    // dead window.
    if (found != windows_.end() && found->second == &window) windows_.erase(found);
    delete &window;
    report_destroyed(label);
    // Like other desktop shells, the last window gone asks to end the loop, without a code:
    // the program decides.
    if (windows_.empty() && !exit_code_.has_value()) request_exit(std::nullopt);
  }

  // ---- helpers ---------------------------------------------------------------------------
  static gboolean run_one_task(gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    std::function<void()> task;
    {
      MutexLock lock(self->queue_mutex_);
      // A source can fire after run has cleared the queue; there is then nothing to do.
      if (self->queue_.empty()) return G_SOURCE_REMOVE;
      task = std::move(self->queue_.front());
      self->queue_.pop_front();
    }
    // Runs after the lock is released, so the task can itself call post_to_main. The source then
    // removes itself, as each source stands for one task.
    task();
    return G_SOURCE_REMOVE;
  }

  WebWindow* find(const std::string& label) {
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second;
  }

  void with_window(const std::string& label, void (WebWindow::*operation)()) {
    // `operation` is a pointer to a WebWindow method without arguments, which lets the simple do_
    // methods share this lookup.
    if (WebWindow* window = find(label)) (window->*operation)();
  }

  void push_state(WebWindow& window) {
    // Both values are read from the window first, so the update below only copies them into the
    // stored state and makes no GTK calls.
    gtk::WebWindowState now = window.state();
    std::optional<Monitor> monitor = monitor_from(window.monitor());
    update_window_state(window.label(), [&](WindowState& state) {
      state.visible = now.visible;
      state.minimized = now.minimized;
      state.maximized = now.maximized;
      state.focused = now.focused;
      state.outer_position = {now.outer_x, now.outer_y};
      state.outer_size = {now.outer_width, now.outer_height};
      state.inner_size = {now.inner_width, now.inner_height};
      state.scale_factor = now.scale;
      state.monitor = monitor;
    });
  }


  void refresh_primary_monitor() {
    // GDK is asked before the lock is taken, so readers on other threads wait only for the
    // assignment.
    std::optional<Monitor> monitor = primary_monitor_now();
    MutexLock lock(monitor_mutex_);
    primary_monitor_ = monitor;
  }

  // Gives the pointer position in root-window pixels and whether the left button is down, from one
  // query. cursor_position and left_button_down each use one half.
  std::optional<std::pair<PhysicalPoint, bool>> query_pointer() const {
    // The connection is shared by the calling threads, so the lock covers the whole round trip to
    // the X server.
    MutexLock lock(pointer_mutex_);
    if (pointer_display_ == nullptr) return std::nullopt;
    Window root_return = 0, child_return = 0;
    int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
    unsigned int mask = 0;
    // False means that the pointer is on another screen than this root window, so the coordinates
    // would not apply.
    if (!XQueryPointer(pointer_display_, DefaultRootWindow(pointer_display_), &root_return,
                       &child_return, &root_x, &root_y, &window_x, &window_y, &mask)) {
      return std::nullopt;
    }
    return std::make_pair(PhysicalPoint{root_x, root_y}, (mask & Button1Mask) != 0);
  }

  gtk::LaunchAtLogin launch_at_login_service() const {
    // The program path must come first, because the list becomes the command line that is run at
    // login.
    std::vector<std::string> arguments{gtk::current_executable_path()};
    // The config is the base's; the extra arguments were given at build time.
    for (const std::string& argument : launch_arguments_) arguments.push_back(argument);
    return gtk::LaunchAtLogin(identity().application_id, identity().product_name, arguments);
  }

  Result<std::optional<std::filesystem::path>> run_dialog(gtk::FileDialogKind kind,
                                                          const FileDialogOptions& options) {
    // The dialog runs a nested GTK loop, which only the main thread may do.
    if (!is_main_thread()) return make_error("文件对话框只能在主线程打开");
    gtk::FileDialogRequest request;
    request.kind = kind;
    request.title = options.title;
    if (options.start_folder) request.start_folder = options.start_folder->string();
    request.proposed_name = options.proposed_name;
    for (const DialogFilter& filter : options.filters) {
      request.filters.push_back({filter.name, filter.extensions});
    }
    GtkWindow* parent = nullptr;
    for (auto& [label, window] : windows_) {
      // The dialog is attached to the active window; with none active the parent stays null and
      // the dialog has no owner.
      if (window->is_active()) parent = window->gtk_window();
    }
    std::optional<std::string> chosen = gtk::run_file_dialog(parent, request);
    // Cancelling is a success with an empty value, so callers can tell it from the error above.
    if (!chosen) return std::optional<std::filesystem::path>();
    return std::optional<std::filesystem::path>(std::filesystem::path(*chosen));
  }

  Result<std::string> write_icon_file(const std::string& id, const std::string& png) {
    const char* runtime = g_get_user_runtime_dir();
    std::filesystem::path folder = std::filesystem::path(runtime) / "vaskel-tray";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return make_error(error.message());
    // The process id keeps two running instances from overwriting each other's icon: id "main" in
    // process 4321 gives "main-4321.png".
    std::filesystem::path path = folder / (id + "-" + std::to_string(getpid()) + ".png");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    // Flushing here brings a write error to light while it can still be returned. The stream also
    // stays failed if the file could not be opened, so this one test covers that case too.
    if (!out.flush()) return make_error("cannot write " + path.string());
    return path.string();
  }

  static std::vector<gtk::TrayItem> convert_menu(const TrayMenu& menu) {
    std::vector<gtk::TrayItem> items;
    for (const TrayMenuItem& entry : menu) {
      gtk::TrayItem item;
      // Kinds other than separator and check become plain items.
      item.kind = entry.kind == TrayMenuItem::Kind::kSeparator ? gtk::TrayItem::Kind::kSeparator
                  : entry.kind == TrayMenuItem::Kind::kCheck   ? gtk::TrayItem::Kind::kCheck
                                                                : gtk::TrayItem::Kind::kPlain;
      item.id = entry.id;
      item.text = entry.text;
      item.checked = entry.checked;
      item.enabled = entry.enabled;
      items.push_back(std::move(item));
    }
    return items;
  }

 public:
  // Public because build_gtk_shell fills it after construction. It is needed apart from the
  // config, which is moved into the base class.
  std::vector<std::string> launch_arguments_;

 private:
  // Main thread only.
  WebKitWebContext* context_ = nullptr;
  // Built once together with `context_` and passed to each new window.
  std::string runtime_;
  // Plain pointers: a window stays allocated until on_destroyed deletes it.
  std::map<std::string, WebWindow*, std::less<>> windows_;
  std::map<std::string, std::unique_ptr<gtk::TrayIcon>, std::less<>> trays_;
  // Empty until do_exit runs. Its presence also tells run not to enter the loop and on_destroyed
  // not to request an exit.
  std::optional<int> exit_code_;
  bool loop_running_ = false;

  Mutex queue_mutex_;
  std::deque<std::function<void()>> queue_ VASKEL_GUARDED_BY(queue_mutex_);
  // Set once by run and not reset, so post_to_main refuses tasks from then on.
  bool loop_ended_ VASKEL_GUARDED_BY(queue_mutex_) = false;

  mutable Mutex monitor_mutex_;
  std::optional<Monitor> primary_monitor_ VASKEL_GUARDED_BY(monitor_mutex_);

  mutable Mutex pointer_mutex_;
  Display* pointer_display_ = nullptr;  // used only under pointer_mutex_
};

}  // namespace

Result<ShellPtr> build_gtk_shell(ShellConfig config) {
  // exchange tests and sets in one step, so of two concurrent callers only one goes on.
  if (g_shell_built.exchange(true)) return make_error("the GTK shell is built once per process");
  // Pointer queries use a second X connection from other threads.
  XInitThreads();
  // Must come before gtk_init_check, which opens the display, just as XInitThreads must come
  // before other Xlib calls. Only X11 is allowed, because pointer queries rely on Xlib.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    g_shell_built = false;
    const char* display = g_getenv("DISPLAY");
    return make_error(std::string("cannot open the X display") +
                      (display != nullptr ? std::string(" ") + display : std::string()));
  }
  // Copied out first, as `config` is moved into the shell below.
  std::vector<std::string> launch_arguments = config.launch_at_login.extra_arguments;
  GdkDisplay* display = gdk_display_get_default();
  // Passed on so that the second connection for pointer queries goes to the same X server that GTK
  // opened.
  std::string display_name = display != nullptr ? gdk_display_get_name(display) : "";
  auto shell = std::shared_ptr<GtkShell>(new GtkShell(std::move(config), display_name));
  shell->launch_arguments_ = std::move(launch_arguments);
  return ShellPtr(shell);
}

}  // namespace vaskel
