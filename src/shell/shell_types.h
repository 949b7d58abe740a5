// Value types of the window shell: geometry with its units, window creation options, the
// tray menu, file dialogs and known folders. Plain data; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vaskel {

class Shell;

// Logical pixels: physical pixels divided by the scale factor of the window's monitor.
struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};
struct LogicalPoint {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPoint&) const = default;
};
// Physical (device) pixels, as positions and monitor rectangles are read back.
struct PhysicalPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const PhysicalPoint&) const = default;
};
struct PhysicalSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

// A whole monitor (not its work area), in physical pixels, with its scale factor.
struct Monitor {
  PhysicalPoint position;
  PhysicalSize size;
  double scale_factor = 1.0;
  bool operator==(const Monitor&) const = default;
};

// What the shell knows of a window, kept in its state cache; physical pixels.
struct WindowState {
  bool visible = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  PhysicalPoint outer_position;
  PhysicalSize outer_size;  // frame included
  PhysicalSize inner_size;  // the web view
  double scale_factor = 1.0;
  std::optional<Monitor> monitor;  // the monitor that holds the window
  bool page_loaded = false;        // the current page has finished loading
  // The current page's scripts run: it finished loading, or it sent a command while still
  // loading (a page may ask for its first data before its images are in). Events reach it.
  bool page_running = false;
  std::optional<LogicalSize> min_size;
  std::optional<LogicalSize> max_size;
};

enum class PageLoad { kStarted, kFinished };

// Called on the main thread for every page-load event of the window it was given with.
using PageLoadHook = std::function<void(Shell& shell, const std::string& label, PageLoad event)>;

struct WindowOptions {
  std::string label;  // unique among the living windows
  std::string page;   // page-set path, "index.html" or "/index.html"
  std::string title;
  LogicalSize inner_size{800, 600};
  // Outer top-left corner; none centres the window on the primary monitor.
  std::optional<LogicalPoint> position;
  std::optional<LogicalSize> min_size;
  std::optional<LogicalSize> max_size;
  bool resizable = true;
  bool decorations = true;  // the system frame and title bar
  bool shadow = true;       // the system shadow of a frameless window
  bool transparent = false; // window and web view background
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool visible = true;
  bool focused = true;
  // While hidden, the page keeps running its layout and animation frames, so that it can
  // measure itself before it is shown (a desktop backend keeps such a window mapped but
  // fully transparent and without any input or visible area while it is hidden).
  bool render_while_hidden = false;
  // Runs in every page load of the window before the page's own scripts.
  std::string init_script;
  // Extra arguments for the web engine (ignored where the engine takes none).
  std::string browser_args;
  PageLoadHook on_page_load;
};

// Tray menu entries, in display order.
struct TrayMenuItem {
  enum class Kind { kItem, kCheck, kSeparator };
  Kind kind = Kind::kItem;
  std::string id;
  std::string text;
  bool checked = false;  // check items only
  bool enabled = true;

  static TrayMenuItem item(std::string id, std::string text, bool enabled = true) {
    return {Kind::kItem, std::move(id), std::move(text), false, enabled};
  }
  static TrayMenuItem check(std::string id, std::string text, bool checked, bool enabled = true) {
    return {Kind::kCheck, std::move(id), std::move(text), checked, enabled};
  }
  static TrayMenuItem separator() { return {Kind::kSeparator, "", "", false, true}; }
};
using TrayMenu = std::vector<TrayMenuItem>;

// kSecondaryActivation stands in for the double click where the desktop has none.
enum class TrayIconEvent { kClick, kDoubleClick, kSecondaryActivation, kEnter, kMove, kLeave };

using TrayMenuCallback = std::function<void(Shell& shell, const std::string& item_id)>;
using TrayIconCallback = std::function<void(Shell& shell, TrayIconEvent event)>;

struct TrayOptions {
  std::string id;
  std::string tooltip;
  std::optional<std::string> icon_png;  // none: the application's icon
  TrayMenu menu;
  bool menu_on_left_click = false;
  TrayMenuCallback on_menu;  // main thread
  TrayIconCallback on_icon;  // main thread
};

struct DialogFilter {
  std::string name;                     // "JSON 文件"
  std::vector<std::string> extensions;  // without the dot: {"json"}
  bool operator==(const DialogFilter&) const = default;
};

struct FileDialogOptions {
  std::string title;
  std::vector<DialogFilter> filters;
  std::optional<std::filesystem::path> start_folder;  // none: where the system chooses
  std::string proposed_name;                          // save dialogs only
};

enum class KnownFolder { kHome, kDesktop, kDocuments };

// The embedded page set: file bytes by path with a leading slash ("/index.html").
struct PageSet {
  enum class Encoding { kPlain, kBrotli };
  std::map<std::string, std::string, std::less<>> files;
  Encoding encoding = Encoding::kBrotli;
};

struct ShellIdentity {
  std::string product_name = "Vaskel";
  std::string version = "2.1.1";
  std::string application_id = "com.brenfal.tarnwick";
  std::string icon_png;  // the program's icon; empty for none
};

}  // namespace vaskel
