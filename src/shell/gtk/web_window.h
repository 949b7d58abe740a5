// One top-level GTK window holding one WebKit web view that shows a page of the embedded page
// set. Main thread only: every method and every callback runs on the GTK main thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <string_view>

namespace vaskel::gtk {

struct Size2 {
  double width = 0;
  double height = 0;
};

struct WebWindowOptions {
  std::string label;
  std::string page_path;  // "index.html"
  std::string title;
  Size2 inner_size{800, 600};            // logical pixels
  bool centered = true;
  std::optional<std::pair<double, double>> position;  // physical pixels, outer top-left
  std::optional<Size2> min_size;         // logical pixels
  std::optional<Size2> max_size;         // logical pixels
  bool resizable = true;
  bool decorated = true;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool visible = true;
  bool focused = true;
  // Hidden means veiled (mapped, see WebWindow::veil) rather than unmapped.
  bool render_while_hidden = false;
  std::string init_script;  // runs in the page before the page's own scripts
};

// What the shell's state cache holds for a window; physical pixels.
struct WebWindowState {
  bool visible = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  std::int64_t outer_x = 0, outer_y = 0;
  std::int64_t outer_width = 0, outer_height = 0;
  std::int64_t inner_width = 0, inner_height = 0;
  double scale = 1.0;
};

// A pending answer to one command of the page. Move-only; an answer not given by the time it
// is destroyed resolves the page's promise with null.
class CommandReply {
 public:
  CommandReply(WebKitScriptMessageReply* reply, JSCContext* context);
  CommandReply(CommandReply&& other) noexcept;
  CommandReply& operator=(CommandReply&&) = delete;
  CommandReply(const CommandReply&) = delete;
  ~CommandReply();
  void resolve_json(std::string_view json_text);  // the answer as JSON text
  void reject(std::string_view error_text);

 private:
  void finish(std::string_view envelope);
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

class WebWindow;

// Receives what happens to a window. Runs on the main thread.
class WebWindowObserver {
 public:
  virtual ~WebWindowObserver() = default;
  // A command from the page, with the invoke key the page sent (the observer checks it).
  virtual void on_command(WebWindow& window, std::string command, std::string args_json,
                          std::string invoke_key, CommandReply reply) = 0;
  virtual void on_page_load(WebWindow& window, bool finished) = 0;
  virtual void on_state_changed(WebWindow& window) = 0;
  virtual void on_moved(WebWindow& window, std::int64_t x, std::int64_t y) = 0;
  // True lets the window close.
  virtual bool on_close_requested(WebWindow& window) = 0;
  // Last call; the window object is deleted right after it returns.
  virtual void on_destroyed(WebWindow& window) = 0;
};

class WebWindow {
 public:
  // Builds the window and starts loading its page; shows it when options.visible.
  WebWindow(WebKitWebContext* context, const WebWindowOptions& options,
            std::string_view runtime_script, WebWindowObserver& observer);
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  const std::string& label() const { return label_; }
  bool page_loaded() const { return page_loaded_; }
  WebWindowState state() const;
  // The monitor that holds the window, as GDK reports it; null before it is realised.
  GdkMonitor* monitor() const;
  bool is_active() const { return window_ != nullptr && gtk_window_is_active(window_); }
  GtkWindow* gtk_window() const { return window_; }

  void show();
  void hide();
  void focus();
  void minimize();
  void unminimize();
  void maximize();
  void unmaximize();
  void set_size(Size2 logical);
  void set_min_size(std::optional<Size2> logical);
  void set_max_size(std::optional<Size2> logical);
  void set_resizable(bool resizable);
  void set_position(double x, double y);  // physical
  void set_title(const std::string& title);
  void set_always_on_top(bool on);
  void set_skip_taskbar(bool skip);
  void evaluate_script(const std::string& script);
  // Delivers an event to the page's listeners; payload as JSON text.
  void deliver_event(const std::string& name, const std::string& payload_json);
  // Moves the window with the system, from the last button press in the page.
  void start_drag();
  // Asks to close, through on_close_requested.
  void request_close();
  // Destroys the window now (no close request).
  void destroy();

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                    gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean on_map_change(GtkWidget*, GdkEvent* event, gpointer self);
  // Reports a move when the window is on screen and its outer position changed.
  void report_move_if_changed();
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_focus_change(GtkWidget*, GdkEvent*, gpointer self);

  void apply_geometry();
  void notify_state();
  // WebKitGTK runs no animation frames for a view whose window is unmapped, so a window that
  // must keep rendering is hidden by a veil instead: mapped, fully transparent, with empty
  // visible and input shapes (invisible with or without a compositor) and refusing focus.
  void veil();
  void unveil();
  // Geometry read back from the X server lags behind what was asked: a move or resize that
  // GTK has not sent yet, or the window manager has not answered, would read as the old
  // value. The state reports a pending request until a configure event shows it done, a
  // move by the user begins, or kPendingGeometryMs pass.
  void settle_pending_geometry();
  void expect_geometry_later();
  // Records the maximised state a maximise or unmaximise gives a window that is off screen.
  void set_state_of_hidden_window(bool maximized);

  std::string label_;
  WebWindowObserver& observer_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  bool decorated_ = true;
  bool resizable_ = true;
  Size2 requested_size_;
  std::optional<Size2> min_size_;
  std::optional<Size2> max_size_;
  bool render_while_hidden_ = false;
  bool veiled_ = false;
  bool focus_on_map_ = true;
  // Requested and not yet confirmed: outer position in GDK units, inner size in logical px.
  std::optional<std::pair<int, int>> pending_position_;
  std::optional<std::pair<int, int>> pending_size_;
  guint pending_timer_ = 0;
  bool page_loaded_ = false;
  // The page has sent a message since its load started: its runtime listens, so events may
  // reach it before the load finishes.
  bool page_running_ = false;
  bool minimized_ = false;
  bool maximized_ = false;
  bool destroying_ = false;
  std::int64_t last_x_ = INT64_MIN, last_y_ = INT64_MIN;
  // Between map and unmap events: before the window manager has framed and placed a new
  // window its frame reads as 0,0, which must not count as a move to the top edge.
  bool on_screen_ = false;
  // The last primary press in the page, for a system move.
  struct Press {
    guint button = 0;
    double x_root = 0, y_root = 0;
    guint32 time = 0;
  } last_press_;
};

}  // namespace vaskel::gtk
