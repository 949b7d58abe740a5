// The tray icon: a StatusNotifier indicator (libayatana-appindicator3) with a menu of plain
// items, check items and separators. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

typedef struct _AppIndicator AppIndicator;
typedef struct _GtkWidget GtkWidget;

namespace vaskel::gtk {

struct TrayItem {
  enum class Kind { kPlain, kCheck, kSeparator };
  Kind kind = Kind::kPlain;
  std::string id;
  std::string text;
  bool checked = false;
  bool enabled = true;
};

class TrayIcon {
 public:
  // `on_item` gets the id of a chosen item; `on_activate` the secondary activation (a middle
  // click), which stands in for a double click on the icon. Both run on the main thread. `icon_path` is an image file or a theme name.
  TrayIcon(const std::string& id, const std::string& icon_path, const std::string& tooltip,
           std::function<void(const std::string&)> on_item, std::function<void()> on_activate);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  void set_menu(const std::vector<TrayItem>& items);
  void set_tooltip(const std::string& tooltip);

 private:
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  bool filling_ = false;  // set while check states are written by the program
  // The session-bus filter that sees the host's secondary activation of our item.
  struct BusFilter;
  BusFilter* bus_filter_ = nullptr;
  std::function<void(const std::string&)> on_item_;
  std::function<void()> on_activate_;
};

}  // namespace vaskel::gtk
