/*
 * Runs one top-level GTK window that holds one web view, and carries messages between its page and
 * a WebWindowObserver. A page message enters through on_message and reaches the observer with a
 * CommandReply, which sends back one JSON envelope; events go the other way through deliver_event.
 * GTK signals update the cached flags and are passed on as state, move and close notices. A size
 * or position asked for by the program is reported at once as pending, until a configure event
 * confirms it or a timer drops it. The object's life ends in on_destroy, after which window_ and
 * view_ are null and the public calls do nothing to the window.
 */
#include "shell/gtk/web_window.h"

#include <cmath>
#include <utility>

#include "base/json.h"
#include "shell/gtk/page_protocol.h"
#include "shell/gtk/runtime_script.h"

namespace vaskel::gtk {
namespace {

// A command message larger than this is refused before it is parsed.
constexpr size_t kMaxMessageBytes = 64u << 20;
// Width of the resize border of a frameless resizable window, logical pixels.
constexpr double kResizeBorder = 6;
// A requested move or resize that no configure event has confirmed by then is taken as
// answered otherwise by the window manager.
constexpr guint kPendingGeometryMs = 1000;
// X11 window sizes are 16-bit.
constexpr double kMaxWindowSide = 32767;

// A NaN fails the comparison and so also comes out as 32767, which keeps the later rounding to int
// defined. There is no lower limit here; set_size checks that itself.
double clamp_side(double value) { return value < kMaxWindowSide ? value : kMaxWindowSide; }

// Goes through the JSON writer so that quotes and backslashes in the text are escaped: the text no
// becomes {"error":"no"}.
std::string envelope_error(std::string_view text) {
  return dump_compact(Json{{"error", std::string(text)}});
}

// A missing member and one that is not a string both give an empty text, so a numeric key such as
// 5 is not converted. The member is a new reference and the raw string a new allocation; both are
// released here.
std::string property_text(JSCValue* object, const char* name) {
  JSCValue* member = jsc_value_object_get_property(object, name);
  std::string text;
  if (member != nullptr && jsc_value_is_string(member)) {
    char* raw = jsc_value_to_string(member);
    text = raw != nullptr ? raw : "";
    g_free(raw);
  }
  if (member != nullptr) g_object_unref(member);
  return text;
}

}  // namespace

// Takes its own references on the reply and the context, so the answer can be given long after the
// signal handler has returned.
CommandReply::CommandReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)),
      context_(static_cast<JSCContext*>(g_object_ref(context))) {}

// Leaves the source with a null reply_, which makes its destructor and any later answer on it do
// nothing. Exactly one object therefore holds the duty to answer.
CommandReply::CommandReply(CommandReply&& other) noexcept
    : reply_(std::exchange(other.reply_, nullptr)), context_(std::exchange(other.context_, nullptr)) {}

// A reply dropped without an answer resolves to null, so the page's promise does not stay open for
// good.
CommandReply::~CommandReply() {
  if (reply_ != nullptr) finish("{\"value\":null}");
}

// The text is spliced in unchecked, so it must be one complete JSON value: 42 gives {"value":42},
// while an empty text would give an envelope that cannot be parsed.
void CommandReply::resolve_json(std::string_view json_text) {
  std::string envelope = "{\"value\":";
  envelope += json_text;
  envelope += '}';
  finish(envelope);
}

void CommandReply::reject(std::string_view error_text) { finish(envelope_error(error_text)); }

// The first answer wins. It clears reply_, so a second resolve or reject, and the destructor,
// return at the check.
void CommandReply::finish(std::string_view envelope) {
  if (reply_ == nullptr) return;
  // The answer travels as JSON text and is parsed by the runtime script.
  std::string text(envelope);
  JSCValue* value = jsc_value_new_string(context_, text.c_str());
  webkit_script_message_reply_return_value(reply_, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(reply_);
  g_object_unref(context_);
  reply_ = nullptr;
  context_ = nullptr;
}

// The order of the steps matters. The visual has to be chosen before the window is realized, the
// message handler and scripts must be in place before the page is loaded, and the signals are
// connected before the window is shown. show() and veil() at the end call the observer's
// on_state_changed, so the observer must be ready for that before this constructor returns.
WebWindow::WebWindow(WebKitWebContext* context, const WebWindowOptions& options,
                     std::string_view runtime, WebWindowObserver& observer)
    : label_(options.label),
      observer_(observer),
      decorated_(options.decorated),
      resizable_(options.resizable),
      requested_size_(options.inner_size),
      min_size_(options.min_size),
      max_size_(options.max_size),
      render_while_hidden_(options.render_while_hidden) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, options.title.c_str());
  gtk_window_set_decorated(window_, options.decorated);
  gtk_window_set_keep_above(window_, options.always_on_top);
  gtk_window_set_skip_taskbar_hint(window_, options.skip_taskbar);
  gtk_window_set_skip_pager_hint(window_, options.skip_taskbar);
  gtk_window_set_focus_on_map(window_, options.focused);
  if (options.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
    GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
    // Without an RGBA visual the window keeps its default one. App-paintable stops GTK from
    // drawing the theme background over the transparent area.
    if (visual != nullptr) gtk_widget_set_visual(GTK_WIDGET(window_), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
  }
  // GTK's own "not resizable" ignores later resizes by the program; equal minimum and maximum
  // hints keep the user from resizing while set_size still works.
  gtk_window_set_resizable(window_, TRUE);
  gtk_window_set_default_size(window_, static_cast<int>(std::lround(options.inner_size.width)),
                              static_cast<int>(std::lround(options.inner_size.height)));
  apply_geometry();
  if (options.position) {
    gtk_window_set_gravity(window_, GDK_GRAVITY_NORTH_WEST);
    // The position comes in physical pixels and GTK moves in logical ones: 300 at scale 2 becomes
    // 150. North-west gravity makes the point mean the top left corner of the frame.
    double scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    gtk_window_move(window_, static_cast<int>(std::lround(options.position->first / scale)),
                    static_cast<int>(std::lround(options.position->second / scale)));
  } else if (options.centered) {
    // On the primary monitor, not on the one under the pointer as GTK's own centring does.
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    // There may be no primary monitor, in which case the first one is used; with no monitor at all
    // GTK centres the window itself.
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
      monitor = gdk_display_get_monitor(display, 0);
    }
    if (monitor != nullptr) {
      GdkRectangle area{};
      gdk_monitor_get_geometry(monitor, &area);
      gtk_window_set_gravity(window_, GDK_GRAVITY_NORTH_WEST);
      // Centres on the whole monitor area, with the frame not counted. On a monitor 1920 wide that
      // starts at x 1920, a window 800 wide goes to 1920 + 560 = 2480.
      gtk_window_move(window_,
                      area.x + static_cast<int>(std::lround((area.width - options.inner_size.width) / 2)),
                      area.y + static_cast<int>(std::lround((area.height - options.inner_size.height) / 2)));
    } else {
      gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    }
  }

  // This object keeps its own reference next to the view's and gives it back in the destructor.
  content_ = webkit_user_content_manager_new();
  std::string handler_name(kMessageHandlerName);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_,
                                                                         handler_name.c_str(), nullptr);
  // The signal detail must equal the registered handler name, or on_message is not called.
  std::string signal = "script-message-with-reply-received::" + handler_name;
  g_signal_connect(content_, signal.c_str(), G_CALLBACK(on_message), this);
  std::string runtime_text(runtime);
  // Injected at document start, so the runtime exists before the page's own scripts run, and into
  // the top frame alone. The init script is added second and can therefore rely on the runtime.
  WebKitUserScript* runtime_user_script =
      webkit_user_script_new(runtime_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, runtime_user_script);
  webkit_user_script_unref(runtime_user_script);
  if (!options.init_script.empty()) {
    WebKitUserScript* init =
        webkit_user_script_new(options.init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, init);
    webkit_user_script_unref(init);
  }

  WebKitSettings* settings = webkit_settings_new();
  // Developer extras follow the environment variable that create_web_context sets for an inspector
  // port, so the context has to be made first.
  webkit_settings_set_enable_developer_extras(settings, g_getenv("WEBKIT_INSPECTOR_HTTP_SERVER") != nullptr);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                       "user-content-manager", content_, "settings", settings,
                                       nullptr));
  g_object_unref(settings);
  // The view paints a background of its own; the window's visual alone would leave the page
  // opaque.
  if (options.transparent) {
    GdkRGBA clear = {0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_process_terminated), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(on_map_change), this);
  g_signal_connect(window_, "unmap-event", G_CALLBACK(on_map_change), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_change), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_change), this);
  // Creates the GdkWindow ahead of the first showing, so monitor() has something to look up even
  // for a window that starts hidden.
  gtk_widget_realize(GTK_WIDGET(window_));

  std::string uri = page_uri(options.page_path);
  webkit_web_view_load_uri(view_, uri.c_str());
  // Has to be stored before the window is shown or veiled: veil() switches GTK's own flag off, and
  // unveil() restores it from here.
  focus_on_map_ = options.focused;
  if (options.visible) show();
  else if (render_while_hidden_) veil();
}

// The timer callback and the message handler hold a raw pointer to this object, and the view may
// keep content_ alive for longer, so both are cut off here. Handlers on window_ and view_ are
// disconnected in on_destroy, which is expected to have run before.
WebWindow::~WebWindow() {
  if (pending_timer_ != 0) g_source_remove(pending_timer_);
  if (content_ != nullptr) {
    g_signal_handlers_disconnect_by_data(content_, this);
    g_object_unref(content_);
  }
}

// Sizes and positions are in physical pixels, made from GTK's logical ones: 800 x 600 at scale 2
// is reported as 1600 x 1200. A veiled window counts as not visible although GTK has it mapped.
// After destruction the default state is returned.
WebWindowState WebWindow::state() const {
  WebWindowState state;
  if (window_ == nullptr) return state;
  GtkWidget* widget = GTK_WIDGET(window_);
  state.visible = gtk_widget_get_visible(widget) && !veiled_;
  state.minimized = minimized_;
  state.maximized = maximized_;
  state.focused = gtk_window_is_active(window_);
  state.scale = gtk_widget_get_scale_factor(widget);
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  state.inner_width = std::llround(width * state.scale);
  state.inner_height = std::llround(height * state.scale);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  // Frame extents, which include the window manager's decoration, are used only for a mapped
  // window. Otherwise the outer size is taken to be the inner one.
  if (gdk != nullptr && gtk_widget_get_mapped(widget)) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    state.outer_x = std::llround(frame.x * state.scale);
    state.outer_y = std::llround(frame.y * state.scale);
    state.outer_width = std::llround(frame.width * state.scale);
    state.outer_height = std::llround(frame.height * state.scale);
  } else {
    int x = 0, y = 0;
    gtk_window_get_position(window_, &x, &y);
    state.outer_x = std::llround(x * state.scale);
    state.outer_y = std::llround(y * state.scale);
    state.outer_width = state.inner_width;
    state.outer_height = state.inner_height;
  }
  // What was asked and is not confirmed yet is what the window is about to be.
  if (pending_position_) {
    state.outer_x = std::llround(pending_position_->first * state.scale);
    state.outer_y = std::llround(pending_position_->second * state.scale);
  }
  if (pending_size_) {
    // The frame's share is measured before the inner size is replaced, then added back. With inner
    // width 800, outer 810 and 1000 pending at scale 1, the outer width becomes 1010.
    const std::int64_t frame_width = state.outer_width - state.inner_width;
    const std::int64_t frame_height = state.outer_height - state.inner_height;
    state.inner_width = std::llround(pending_size_->first * state.scale);
    state.inner_height = std::llround(pending_size_->second * state.scale);
    state.outer_width = state.inner_width + frame_width;
    state.outer_height = state.inner_height + frame_height;
  }
  return state;
}

// Null once the window is destroyed or when it has no GdkWindow, so callers must check the result.
GdkMonitor* WebWindow::monitor() const {
  if (window_ == nullptr) return nullptr;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk == nullptr) return nullptr;
  return gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
}

void WebWindow::show() {
  if (window_ == nullptr) return;
  if (veiled_) unveil();
  gtk_widget_show(GTK_WIDGET(window_));
  notify_state();
}

// With render_while_hidden_ the window is veiled and stays mapped, so that the page goes on
// rendering; otherwise it is really unmapped.
void WebWindow::hide() {
  if (window_ == nullptr) return;
  if (render_while_hidden_) {
    veil();
    return;
  }
  gtk_widget_hide(GTK_WIDGET(window_));
  notify_state();
}

// Hides the window while keeping it mapped: zero opacity and an empty shape leave nothing to see,
// and the empty input shape lets clicks pass through. The focus flags are cleared before the
// widget is shown, because mapping it could otherwise take the focus from another window.
void WebWindow::veil() {
  if (window_ == nullptr) return;
  GtkWidget* widget = GTK_WIDGET(window_);
  veiled_ = true;
  gtk_window_set_accept_focus(window_, FALSE);
  gtk_window_set_focus_on_map(window_, FALSE);
  gtk_widget_set_opacity(widget, 0.0);
  cairo_region_t* empty = cairo_region_create();
  gtk_widget_shape_combine_region(widget, empty);
  gtk_widget_input_shape_combine_region(widget, empty);
  cairo_region_destroy(empty);
  gtk_widget_show(widget);
  notify_state();
}

// Undoes each step of veil(); a null region removes the shape instead of setting one. It does not
// check window_, so the caller has to, as show() does.
void WebWindow::unveil() {
  GtkWidget* widget = GTK_WIDGET(window_);
  veiled_ = false;
  gtk_widget_shape_combine_region(widget, nullptr);
  gtk_widget_input_shape_combine_region(widget, nullptr);
  gtk_widget_set_opacity(widget, 1.0);
  gtk_window_set_accept_focus(window_, TRUE);
  gtk_window_set_focus_on_map(window_, focus_on_map_);
}

// A veiled window is left alone, since presenting it would give the focus to something the user
// cannot see. The view is focused as well, so that key presses reach the page.
void WebWindow::focus() {
  if (window_ == nullptr || veiled_) return;
  gtk_window_present_with_time(window_, GDK_CURRENT_TIME);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  notify_state();
}

// Only sends the request. minimized_ changes when on_window_state hears of it, and unminimize
// works the same way.
void WebWindow::minimize() {
  if (window_ != nullptr) gtk_window_iconify(window_);
}

void WebWindow::unminimize() {
  if (window_ != nullptr) gtk_window_deiconify(window_);
}

void WebWindow::maximize() {
  if (window_ == nullptr) return;
  gtk_window_maximize(window_);
  set_state_of_hidden_window(true);
}

void WebWindow::unmaximize() {
  if (window_ == nullptr) return;
  gtk_window_unmaximize(window_);
  set_state_of_hidden_window(false);
}

void WebWindow::set_state_of_hidden_window(bool maximized) {
  // No window manager answers for a window that is off the screen; GTK applies the request
  // when it maps the window, so that is the state it will come back in.
  if (on_screen_) return;
  maximized_ = maximized;
  notify_state();
}

// A size below 1 is refused and changes nothing; a larger side than X11 allows is cut, so 100000
// becomes 32767.
void WebWindow::set_size(Size2 logical) {
  if (window_ == nullptr || logical.width < 1 || logical.height < 1) return;
  logical = {clamp_side(logical.width), clamp_side(logical.height)};
  // Must be stored before apply_geometry(), which pins a non-resizable window to this size. The
  // new hints then go in before the resize, as the old ones would hold the window at its former
  // size.
  requested_size_ = logical;
  pending_size_ = std::make_pair(static_cast<int>(std::lround(logical.width)),
                                 static_cast<int>(std::lround(logical.height)));
  expect_geometry_later();
  apply_geometry();
  gtk_window_resize(window_, static_cast<int>(std::lround(logical.width)),
                    static_cast<int>(std::lround(logical.height)));
  notify_state();
}

// An empty value removes the limit. For a resizable window the new hints apply at once; for a
// fixed one the value is stored and takes effect when set_resizable(true) applies the hints again.
void WebWindow::set_min_size(std::optional<Size2> logical) {
  if (logical) logical = Size2{clamp_side(logical->width), clamp_side(logical->height)};
  min_size_ = logical;
  apply_geometry();
}

void WebWindow::set_max_size(std::optional<Size2> logical) {
  if (logical) logical = Size2{clamp_side(logical->width), clamp_side(logical->height)};
  max_size_ = logical;
  apply_geometry();
}

void WebWindow::set_resizable(bool resizable) {
  // The user may have resized the window since the last request, so its present size is what gets
  // pinned. A window made at 800 x 600 and dragged to 1000 x 700 stays at 1000 x 700 instead of
  // jumping back.
  if (!resizable && window_ != nullptr) {
    int width = 0, height = 0;
    gtk_window_get_size(window_, &width, &height);
    requested_size_ = {static_cast<double>(width), static_cast<double>(height)};
  }
  resizable_ = resizable;
  apply_geometry();
}

// Takes physical pixels and rounds to whole logical ones, so an odd value can come back changed:
// 301 at scale 2 is 150.5, rounds to 151 and is reported as 302. The pending pair is kept in
// logical units because settle_pending_geometry compares it with GDK's frame.
void WebWindow::set_position(double x, double y) {
  if (window_ == nullptr) return;
  double scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  const int gdk_x = static_cast<int>(std::lround(x / scale));
  const int gdk_y = static_cast<int>(std::lround(y / scale));
  pending_position_ = std::make_pair(gdk_x, gdk_y);
  expect_geometry_later();
  gtk_window_set_gravity(window_, GDK_GRAVITY_NORTH_WEST);
  gtk_window_move(window_, gdk_x, gdk_y);
  notify_state();
}

// One timer serves both size and position, and each new request starts it afresh, so a second
// request also extends the wait of the first.
void WebWindow::expect_geometry_later() {
  if (pending_timer_ != 0) g_source_remove(pending_timer_);
  pending_timer_ = g_timeout_add(kPendingGeometryMs, +[](gpointer data) -> gboolean {
    auto* self = static_cast<WebWindow*>(data);
    // The source ends with this call, so its id is cleared first; a later g_source_remove must not
    // be given a dead id. The notice at the end reports the real geometry in place of the pending
    // one.
    self->pending_timer_ = 0;
    self->pending_position_.reset();
    self->pending_size_.reset();
    self->notify_state();
    return G_SOURCE_REMOVE;
  }, this);
}

// Drops a pending value only on an exact match, because a configure event can still describe the
// geometry from before the request. Size and position settle separately. The timer is left running
// and then merely sends one more state notice.
void WebWindow::settle_pending_geometry() {
  if (window_ == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window_))) return;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (pending_position_ && gdk != nullptr) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    if (frame.x == pending_position_->first && frame.y == pending_position_->second) pending_position_.reset();
  }
  if (pending_size_) {
    int width = 0, height = 0;
    gtk_window_get_size(window_, &width, &height);
    if (width == pending_size_->first && height == pending_size_->second) pending_size_.reset();
  }
}

void WebWindow::set_title(const std::string& title) {
  if (window_ != nullptr) gtk_window_set_title(window_, title.c_str());
}

void WebWindow::set_always_on_top(bool on) {
  if (window_ != nullptr) gtk_window_set_keep_above(window_, on);
}

void WebWindow::set_skip_taskbar(bool skip) {
  if (window_ == nullptr) return;
  gtk_window_set_skip_taskbar_hint(window_, skip);
  gtk_window_set_skip_pager_hint(window_, skip);
}

// Nothing waits for the script: without a callback, its result and its errors are dropped.
void WebWindow::evaluate_script(const std::string& script) {
  if (view_ == nullptr) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// An event for a page that is not ready is dropped, not queued. page_running_ opens the way
// earlier than the end of loading, as soon as the page has sent its first message.
void WebWindow::deliver_event(const std::string& name, const std::string& payload_json) {
  if (view_ == nullptr || !(page_loaded_ || page_running_)) return;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  // Name and payload travel as arguments of the function, not as part of its source, so they need
  // no escaping for JavaScript. GVariant strings must be valid UTF-8.
  g_variant_builder_add(&builder, "{sv}", "name", g_variant_new_string(name.c_str()));
  g_variant_builder_add(&builder, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
  std::string body(kDeliverEventBody);
  webkit_web_view_call_async_javascript_function(view_, body.c_str(), static_cast<gssize>(body.size()),
                                                 g_variant_builder_end(&builder), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}

// The window manager needs the button, root coordinates and time of a real press, which
// on_button_press has recorded. Without such a press there is nothing to drag from and the call
// does nothing.
void WebWindow::start_drag() {
  if (window_ == nullptr || last_press_.button == 0) return;
  // From here the user places the window.
  pending_position_.reset();
  gtk_window_begin_move_drag(window_, static_cast<gint>(last_press_.button),
                             static_cast<gint>(last_press_.x_root),
                             static_cast<gint>(last_press_.y_root), last_press_.time);
  last_press_.button = 0;  // one press starts at most one move
}

// Asks the observer first, as a close by the user does in on_delete; destroy() does not ask. The
// window object may be deleted by the time this returns, so the caller must not use it afterwards.
void WebWindow::request_close() {
  if (window_ == nullptr) return;
  if (observer_.on_close_requested(*this)) destroy();
}

// destroying_ blocks a second entry while GTK is tearing the window down. It is also set once the
// web process has ended, when an idle callback is already due to destroy the window.
void WebWindow::destroy() {
  if (window_ == nullptr || destroying_) return;
  destroying_ = true;
  gtk_widget_destroy(GTK_WIDGET(window_));  // "destroy" deletes this object
}

// A fixed size overrides the stored limits without erasing them, so they return when the window
// becomes resizable again. Fields without their mask bit are ignored, and a mask of 0 lifts
// earlier limits.
void WebWindow::apply_geometry() {
  if (window_ == nullptr) return;
  GdkGeometry geometry{};
  int mask = 0;
  if (!resizable_) {
    geometry.min_width = geometry.max_width = static_cast<int>(std::lround(requested_size_.width));
    geometry.min_height = geometry.max_height = static_cast<int>(std::lround(requested_size_.height));
    mask = GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
  } else {
    if (min_size_) {
      geometry.min_width = static_cast<int>(std::lround(min_size_->width));
      geometry.min_height = static_cast<int>(std::lround(min_size_->height));
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (max_size_) {
      geometry.max_width = static_cast<int>(std::lround(max_size_->width));
      geometry.max_height = static_cast<int>(std::lround(max_size_->height));
      mask |= GDK_HINT_MAX_SIZE;
    }
  }
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, static_cast<GdkWindowHints>(mask));
}

void WebWindow::notify_state() { observer_.on_state_changed(*this); }

gboolean WebWindow::on_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // A message proves that the runtime is at work. This is set before the observer is called, so
  // that a command can already send events back to the page.
  self->page_running_ = true;
  // Made before any check, so each way out of this function leaves the page with an answer.
  CommandReply answer(reply, jsc_value_get_context(value));
  if (!jsc_value_is_object(value)) {
    answer.reject("页面消息格式不正确");
    return TRUE;
  }
  // The calling window is this one, whatever the message says.
  std::string command = property_text(value, "command");
  std::string args = property_text(value, "args");
  // The limit is 64 << 20 = 67108864 bytes; arguments of exactly that size still pass.
  if (args.size() > kMaxMessageBytes) {
    answer.reject("命令 " + command + " 的参数过大");
    return TRUE;
  }
  // The reply moves to the observer, which may keep it and answer later. If it lets the reply go
  // unanswered, the destructor sends null.
  self->observer_.on_command(*self, std::move(command), std::move(args), property_text(value, "key"),
                             std::move(answer));
  return TRUE;
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // A new load closes deliver_event until the next page reports in. On finishing, the flag is set
  // before the observer is told, so that it can send events from within on_page_load.
  if (event == WEBKIT_LOAD_STARTED) {
    self->page_loaded_ = false;
    self->page_running_ = false;
    self->observer_.on_page_load(*self, false);
  } else if (event == WEBKIT_LOAD_FINISHED) {
    self->page_loaded_ = true;
    self->observer_.on_page_load(*self, true);
  }
}

// TRUE means the decision was made here. Requests for a new window are ignored, as are navigations
// with no URI or one outside the page origin; other decisions, such as those on responses, take
// WebKit's default.
gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    if (uri == nullptr || !is_page_origin_uri(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;  // the default: use
}

GtkWidget* WebWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // pages open no windows of their own
}

void WebWindow::on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  // A window without its web process shows nothing and answers nothing: treat it as gone.
  // Not from inside WebKit's own signal: destroying the view there pulls it from under WebKit.
  auto* self = static_cast<WebWindow*>(data);
  if (self->window_ == nullptr || self->destroying_) return;
  self->destroying_ = true;
  // The idle callback is given the widget and not this object, which may be deleted before it
  // runs. The extra reference keeps the widget valid until then. The observer is not asked about
  // this close but still gets on_destroyed.
  g_idle_add(+[](gpointer widget) -> gboolean {
               gtk_widget_destroy(GTK_WIDGET(widget));  // no-op when already destroyed
               g_object_unref(widget);
               return G_SOURCE_REMOVE;
             },
             g_object_ref(self->window_));
}

// Records a primary press for start_drag and, on a frameless resizable window that is not
// maximised, starts a resize near the edge. The second event of a double click has another type
// and is passed over. FALSE lets the page see the press; TRUE keeps a resize press from it.
gboolean WebWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  if (event->button == GDK_BUTTON_PRIMARY) {
    self->last_press_ = {event->button, event->x_root, event->y_root, event->time};
  }
  if (self->decorated_ || !self->resizable_ || event->button != GDK_BUTTON_PRIMARY ||
      self->maximized_) {
    return FALSE;
  }
  int width = 0, height = 0;
  gtk_window_get_size(self->window_, &width, &height);
  // In a window 800 wide, x below 6 is the left border and x above 794 the right one. If a very
  // narrow window matches both, left wins below, just as top wins over bottom.
  bool left = event->x < kResizeBorder, right = event->x > width - kResizeBorder;
  bool top = event->y < kResizeBorder, bottom = event->y > height - kResizeBorder;
  if (!left && !right && !top && !bottom) return FALSE;
  // From here the user sets the geometry, so earlier requests must no longer mask it in state().
  self->pending_position_.reset();
  self->pending_size_.reset();
  GdkWindowEdge edge = top ? (left ? GDK_WINDOW_EDGE_NORTH_WEST
                                   : right ? GDK_WINDOW_EDGE_NORTH_EAST : GDK_WINDOW_EDGE_NORTH)
                     : bottom ? (left ? GDK_WINDOW_EDGE_SOUTH_WEST
                                      : right ? GDK_WINDOW_EDGE_SOUTH_EAST : GDK_WINDOW_EDGE_SOUTH)
                     : left ? GDK_WINDOW_EDGE_WEST
                            : GDK_WINDOW_EDGE_EAST;
  gtk_window_begin_resize_drag(self->window_, edge, static_cast<gint>(event->button),
                               static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                               event->time);
  return TRUE;
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  bool allow = self->observer_.on_close_requested(*self);
  return allow ? FALSE : TRUE;  // FALSE lets GTK destroy the window
}

// Reached by each way of closing, since they all end in GTK's destroy signal. The pointers are
// cleared before the observer is told, so calls it makes on this window from on_destroyed find
// window_ null and return. Nothing may follow that last call.
void WebWindow::on_destroy(GtkWidget* widget, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  if (self->pending_timer_ != 0) {
    g_source_remove(self->pending_timer_);
    self->pending_timer_ = 0;
  }
  // Nothing may reach this object once it is deleted below.
  g_signal_handlers_disconnect_by_data(widget, self);
  if (self->view_ != nullptr) g_signal_handlers_disconnect_by_data(self->view_, self);
  self->window_ = nullptr;
  self->view_ = nullptr;
  self->page_loaded_ = false;
  self->observer_.on_destroyed(*self);  // deletes self
}

// Settling comes first, so that the notices after it carry confirmed values where the event
// brought them.
gboolean WebWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  self->settle_pending_geometry();
  self->notify_state();
  self->report_move_if_changed();
  return FALSE;
}

// Unmapping stops move reports. A move made while the window was off the screen is reported once,
// when it is mapped again.
gboolean WebWindow::on_map_change(GtkWidget*, GdkEvent* event, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  self->on_screen_ = event->type == GDK_MAP;
  self->report_move_if_changed();
  return FALSE;
}

// Compares physical outer positions, so a configure event that changes just the size reports no
// move. A pending position counts, because state() includes it.
void WebWindow::report_move_if_changed() {
  if (!on_screen_) return;
  WebWindowState current = state();
  if (current.outer_x == last_x_ && current.outer_y == last_y_) return;
  // Stored before the observer is called, so a nested report for the same place ends at the
  // comparison above.
  last_x_ = current.outer_x;
  last_y_ = current.outer_y;
  observer_.on_moved(*this, current.outer_x, current.outer_y);
}

gboolean WebWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  self->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  // A hidden (withdrawn) window loses its maximised state with the window manager, which
  // reads as unmaximised, yet GTK maximises it again when it is shown. Its flag keeps the
  // state it will come back in, so that the program unmaximises a window that needs it.
  if ((event->new_window_state & GDK_WINDOW_STATE_WITHDRAWN) == 0) {
    self->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  }
  self->notify_state();
  return FALSE;
}

// No focus flag is kept here; state() asks GTK whether the window is active.
gboolean WebWindow::on_focus_change(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<WebWindow*>(data)->notify_state();
  return FALSE;
}

}  // namespace vaskel::gtk
