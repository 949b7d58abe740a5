/*
 * Opens, places and closes the day drawer, a window near the monitor's right edge with its body
 * centred vertically. open_day_drawer works out the body's rectangle and keeps it in base_rect;
 * geom::place turns that and the strip into the real window, whose rectangle goes into
 * placed_rect. A later change of strip starts again from base_rect, and a gap between the window's
 * position and placed_rect tells that the user moved it. The first opening posts the creation to
 * the main thread; later ones reuse the window. shown_pending ties the shown event to an opening.
 */
#include "windows/day_drawer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "core/app_state.h"
#include "core/events.h"
#include "core/window_labels.h"
#include "windows/browser_args.h"
#include "windows/drawer_geom.h"
#include "windows/main_window.h"
#include "windows/plan_editor.h"
#include "windows/screen.h"

namespace vaskel {
namespace {

namespace geom = drawer_geom;

std::string window_gone_text(std::string_view label) { return "窗口 " + std::string(label) + " 已不存在"; }

// A window's outer rectangle in logical pixels; none when a read fails. `scale_fallback`:
// the scale to use when the scale factor cannot be read (none: that read failing fails).
std::optional<DrawerRect> logical_outer_rect(const Shell& shell, std::string_view label,
                                             std::optional<double> scale_fallback) {
  std::optional<PhysicalPoint> position = shell.outer_position(label);
  std::optional<PhysicalSize> size = shell.outer_size(label);
  std::optional<double> scale = shell.scale_factor(label);
  // A zero or negative scale counts as unreadable, since the coordinates are divided by it. At
  // scale 1.5, 1800 physical pixels become 1200 logical.
  if (!scale || *scale <= 0) scale = scale_fallback;
  if (!position || !size || !scale) return std::nullopt;
  return DrawerRect{true, static_cast<double>(position->x) / *scale, static_cast<double>(position->y) / *scale,
                    static_cast<double>(size->width) / *scale, static_cast<double>(size->height) / *scale};
}

bool within(const DrawerRect& current, const DrawerRect& target, double tolerance, bool inclusive) {
  auto close = [&](double a, double b) {
    const double distance = std::abs(a - b);
    return inclusive ? distance <= tolerance : distance < tolerance;
  };
  return close(current.x, target.x) && close(current.y, target.y) && close(current.width, target.width) &&
         close(current.height, target.height);
}

// The date as a JSON string; an empty JSON string when it cannot be written.
std::string date_json_text(const std::string& date) {
  try {
    return dump_compact(Json(date));
  } catch (const std::exception&) {
    return "\"\"";
  }
}

struct MainGeometry {
  double scale = 1;
  double x = 0, y = 0, width = 0, height = 0;  // logical
};

Result<MainGeometry> read_main_geometry(const Shell& shell) {
  std::optional<double> scale = shell.scale_factor(kMainLabel);
  std::optional<PhysicalPoint> position = shell.outer_position(kMainLabel);
  std::optional<PhysicalSize> size = shell.outer_size(kMainLabel);
  if (!scale || *scale <= 0 || !position || !size) return make_error(std::string(kMainGeometryUnreadableText));
  return MainGeometry{*scale, static_cast<double>(position->x) / *scale, static_cast<double>(position->y) / *scale,
                      static_cast<double>(size->width) / *scale, static_cast<double>(size->height) / *scale};
}

}  // namespace

// The && makes the script do nothing while the page has not defined the function. date_json goes
// in as code, so it must already be a JSON text, as date_json_text returns.
std::string drawer_set_date_script(std::string_view date_json) {
  return "window.__DRAWER_SETDATE__ && window.__DRAWER_SETDATE__(" + std::string(date_json) + ");";
}

std::string drawer_init_script(std::string_view date_json, double strip) {
  // A positive strip is passed to the page as kPetStrip whatever its size; zero or less becomes 0.
  return "window.__DRAWER__=true;window.__DRAWER_DATE__=" + std::string(date_json) +
         ";window.__DRAWER_STRIP__=" + std::to_string(strip > 0 ? static_cast<int>(geom::kPetStrip) : 0) + ";";
}

std::string drawer_show_failed_text(std::string_view error) { return "显示抽屉窗口失败：" + std::string(error); }
std::string drawer_create_failed_text(std::string_view error) { return "创建抽屉窗口失败：" + std::string(error); }

Status open_day_drawer(Shell& shell, const std::string& date, std::optional<bool> pet) {
  AppState& state = app_state(shell);
  DrawerRecords& records = state.drawer;
  if (!shell.has_window(kMainLabel)) return make_error(std::string(kNoMainWindowText));
  VASKEL_ASSIGN_OR_RETURN(MainGeometry main, read_main_geometry(shell));

  // The whole monitor (not its work area), in main's logical pixels.
  double X = main.x, Y = main.y, W = main.width + geom::kFallbackExtraWidth, H = main.height;
  if (std::optional<Monitor> monitor = shell.monitor_of(kMainLabel)) {
    double scale = shell.scale_factor(kMainLabel).value_or(1.0);
    if (scale <= 0) scale = 1.0;
    X = static_cast<double>(monitor->position.x) / scale;
    Y = static_cast<double>(monitor->position.y) / scale;
    W = static_cast<double>(monitor->size.width) / scale;
    H = static_cast<double>(monitor->size.height) / scale;
  }
  // Keeps the margin to the right edge, but on a monitor too narrow for that the left edge wins.
  const double x = std::max(X + W - geom::kWidth - geom::kMargin, X);
  // With Y 0, H 1080 and a main height of 800 the body starts at 140; a main height of 1200 would
  // give -60 and is held at 0.
  const double body_top = std::max(Y + (H - main.height) / 2, Y);

  // An explicit pet decides. Without it, a hidden main means the strip in force stays; a main that
  // is visible, or whose state cannot be read, gives 0.
  double strip = 0;
  if (pet) {
    strip = *pet ? geom::kPetStrip : 0;
  } else if (!shell.is_visible(kMainLabel).value_or(true)) {
    strip = records.overhang.get();
  }
  records.overhang.set(strip);
  const geom::Placement placed =
      geom::place(body_top, main.height, strip, monitor_vertical_span(shell, kMainLabel));
  records.body_height.set(placed.body_height);
  // Holds the body as it was before geom::place adjusts it, so that apply_drawer_overhang can
  // place it afresh for another strip.
  records.base_rect.set(DrawerRect{true, x, body_top, geom::kWidth, main.height});

  const std::string date_json = date_json_text(date);
  if (!shell.has_window(kDayDrawerLabel)) {
    // Both flags are set before the post, as the task may run before this function goes on.
    // creating lets set_main_hidden hide main although no drawer window exists yet.
    records.shown_pending.store(true);
    records.creating.store(true);
    // The weak pointer lets a queued task do nothing once the shell is gone, where a plain
    // reference would dangle.
    std::weak_ptr<Shell> weak = shell.handle();
    const bool posted = shell.run_on_main_thread([weak, date_json, strip, placed, x] {
      if (ShellPtr alive = weak.lock()) {
        create_day_drawer_window(*alive, date_json, strip, placed.window_height, x, placed.window_top);
      }
    });
    // A task that was not posted cannot clear the flag, and left set it would let main be hidden
    // with no drawer coming.
    if (!posted) records.creating.store(false);
    return {};
  }

  const DrawerRect target{true, x, placed.window_top, geom::kWidth, placed.window_height};
  if (!shell.show(kDayDrawerLabel)) return make_error(drawer_show_failed_text(window_gone_text(kDayDrawerLabel)));
  std::optional<DrawerRect> current = logical_outer_rect(shell, kDayDrawerLabel, std::nullopt);
  if (!current || !within(*current, target, geom::kOpenTolerance, /*inclusive=*/true)) {
    Status placed_now = set_day_drawer_rect(shell, x, placed.window_top, placed.window_height);
    if (!placed_now) return make_error(drawer_show_failed_text(placed_now.error()));
  }
  shell.eval(kDayDrawerLabel, drawer_set_date_script(date_json));
  shell.focus(kDayDrawerLabel);
  records.shown_pending.store(true);
  emit_drawer_shown(shell);
  arm_auto_hide_guard(shell);
  return {};
}

void create_day_drawer_window(Shell& shell, const std::string& date_json, double strip, double window_height,
                              double x, double window_top) {
  DrawerRecords& records = app_state(shell).drawer;
  WindowOptions options;
  options.label = std::string(kDayDrawerLabel);
  options.page = std::string(kDrawerPage);
  options.title = std::string(kDrawerTitle);
  options.inner_size = {geom::kWidth, window_height};
  options.min_size = geom::kMinSize;
  options.position = LogicalPoint{x, window_top};
  // The page draws its own head, close button and rounded body; the strip and the corners
  // show the desktop.
  options.decorations = false;
  options.shadow = false;
  options.transparent = true;
  options.resizable = true;
  options.always_on_top = false;
  // Stays hidden until set_day_drawer_rect has been called to put it in place; show follows that
  // call.
  options.visible = false;
  options.browser_args = webview_browser_args();
  options.init_script = drawer_init_script(date_json, strip);
  options.on_page_load = drawer_on_page_load;
  Status created = shell.create_window(std::move(options));
  records.creating.store(false);
  if (!created) {
    // The main page has just hidden main (or is about to): without main the user would see
    // no window and no message.
    show_main_window(shell);
    send_event(shell, event::kDrawerError, Json(drawer_create_failed_text(created.error())));
    return;
  }
  (void)set_day_drawer_rect(shell, x, window_top, window_height);
  shell.show(kDayDrawerLabel);
  shell.focus(kDayDrawerLabel);
  arm_auto_hide_guard(shell);
}

void drawer_on_page_load(Shell& shell, const std::string&, PageLoad event) {
  if (event == PageLoad::kFinished) emit_drawer_shown(shell);
}

void emit_drawer_shown(Shell& shell) {
  // exchange reads and clears the flag in one step, so when a page load and an opening both get
  // here, one event is sent. A reload without a new opening sends none.
  if (app_state(shell).drawer.shown_pending.exchange(false)) send_event(shell, event::kDrawerShown);
}

void remember_drawer_rect(Shell& shell, DrawerRect rect) {
  rect.present = true;
  app_state(shell).drawer.placed_rect.set(rect);
}

Status set_day_drawer_rect(Shell& shell, double x, double y, double height) {
  // Recorded before the window calls, so placed_rect holds the wanted rectangle even when one of
  // them fails and ends the chain.
  remember_drawer_rect(shell, DrawerRect{true, x, y, geom::kWidth, height});
  if (!shell.set_min_size(kDayDrawerLabel, geom::kMinSize) ||
      !shell.set_size(kDayDrawerLabel, {geom::kWidth, height}) ||
      !shell.set_position(kDayDrawerLabel, LogicalPoint{x, y})) {
    return make_error(window_gone_text(kDayDrawerLabel));
  }
  return {};
}

void apply_drawer_overhang(Shell& shell, double strip) {
  DrawerRecords& records = app_state(shell).drawer;
  records.overhang.set(strip);
  if (!shell.has_window(kDayDrawerLabel)) return;
  const DrawerRect base = records.base_rect.get();
  // There is nothing to place before an opening has recorded a body. The strip is kept above all
  // the same, and open_day_drawer may take it up.
  if (!base.present) return;
  const geom::Placement placed =
      geom::place(base.y, base.height, std::max(strip, 0.0), monitor_vertical_span(shell, kDayDrawerLabel));
  records.body_height.set(placed.body_height);
  const DrawerRect target{true, base.x, placed.window_top, base.width, placed.window_height};
  std::optional<DrawerRect> current = logical_outer_rect(shell, kDayDrawerLabel, std::nullopt);
  if (!current || !within(*current, target, geom::kReapplyTolerance, /*inclusive=*/false)) {
    shell.set_position(kDayDrawerLabel, LogicalPoint{target.x, target.y});
    shell.set_size(kDayDrawerLabel, {target.width, target.height});
  }
  remember_drawer_rect(shell, target);
}

void close_day_drawer(Shell& shell) {
  if (shell.hide(kDayDrawerLabel)) shell.eval(kDayDrawerLabel, std::string(kDrawerResetScript));
  // Without this reset, an opening with main hidden and no pet value would take the old strip.
  reset_drawer_overhang(shell);
  ensure_main_min_size(shell, ShowMain::kYes);
  emit_main_shown(shell);
}

void set_main_hidden(Shell& shell, bool hidden) {
  if (!shell.has_window(kMainLabel)) return;
  if (!hidden) {
    activate_main_window(shell);
    return;
  }
  // Hiding main without a drawer to stand in for it would leave the user no window at all.
  if (!shell.has_window(kDayDrawerLabel) && !app_state(shell).drawer.creating.load()) return;
  hide_plan_editor(shell);
  shell.hide(kMainLabel);
  ensure_main_min_size(shell, ShowMain::kNo);
}

// Grants or removes the strip, but first takes over a move by the user. Only a window whose size
// still matches placed_rect within the tolerance counts as moved; after a resize the base stays as
// it was.
double set_drawer_overhang(Shell& shell, double px) {
  DrawerRecords& records = app_state(shell).drawer;
  const DrawerRect placed = records.placed_rect.get();
  if (shell.has_window(kDayDrawerLabel) && placed.present) {
    std::optional<DrawerRect> current = logical_outer_rect(shell, kDayDrawerLabel, 1.0);
    if (current && std::abs(current->width - placed.width) <= geom::kTakeOverSizeTolerance &&
        std::abs(current->height - placed.height) <= geom::kTakeOverSizeTolerance) {
      const double dx = current->x - placed.x;
      const double dy = current->y - placed.y;
      if (std::abs(dx) >= geom::kTakeOverMinMove || std::abs(dy) >= geom::kTakeOverMinMove) {
        // The user put the drawer elsewhere: its body belongs there now. Never above the top
        // of the monitor that holds it (screen y 0 when that is unknown).
        std::optional<VerticalSpan> monitor = monitor_vertical_span(shell, kDayDrawerLabel);
        const double top = monitor ? monitor->top : 0;
        // The difference is added, not the position copied, because the window's top and the
        // body's can differ by the strip: placed y 200, current 150 and base 260 give dy -50 and a
        // new base of 210.
        records.base_rect.with([&](DrawerRect& base) {
          if (!base.present) return;
          base.x += dx;
          base.y = std::max(base.y + dy, top);
        });
        records.placed_rect.set(*current);
      }
    }
  }
  // The amount asked for does not matter, only whether it is a positive finite number; NaN fails
  // px > 0 and infinity fails isfinite.
  const double granted = (px > 0 && std::isfinite(px)) ? geom::kPetStrip : 0;
  apply_drawer_overhang(shell, granted);
  return granted;
}

Json drawer_metrics(Shell& shell) {
  DrawerRecords& records = app_state(shell).drawer;
  // JSON has no NaN or infinity, so such a value goes out as null.
  auto number = [](double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); };
  return Json::array({number(records.overhang.get()), number(records.body_height.get())});
}

void drawer_sync_date(Shell& shell, const std::string& date) {
  send_event(shell, event::kDrawerDate, Json{{"date", date}});
}

void reset_drawer_overhang(Shell& shell) {
  if (std::shared_ptr<AppState> state = find_app_state(shell)) state->drawer.overhang.set(0);
}

void move_drawer_base_top(Shell& shell, double y) {
  std::shared_ptr<AppState> state = find_app_state(shell);
  if (!state) return;
  // Changes the record only; the window follows when apply_drawer_overhang next runs.
  state->drawer.base_rect.with([&](DrawerRect& base) {
    if (base.present) base.y = y;
  });
}

void forget_drawer_geometry(Shell& shell) {
  std::shared_ptr<AppState> state = find_app_state(shell);
  if (!state) return;
  // placed_rect stays as it was; base_rect is filled again by the next open_day_drawer.
  state->drawer.overhang.set(0);
  state->drawer.base_rect.set(DrawerRect{});
}

}  // namespace vaskel
