#include "shell/gtk/tray_icon.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <string>

namespace vaskel::gtk {
namespace {

struct ItemData {
  TrayIcon* tray;
  std::string id;
};

}  // namespace

// The indicator library hands a secondary activation only to a menu item, as if the user had
// chosen it. So no item is its target; instead this filter watches the StatusNotifier call
// itself on the session bus (on GDBus's worker thread) and reports it on the main thread.
struct TrayIcon::BusFilter {
  GDBusConnection* connection = nullptr;
  guint filter_id = 0;
  std::string object_path;
  std::function<void()> on_activate;

  static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                              gpointer data) {
    auto* self = static_cast<BusFilter*>(data);
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
      return message;
    }
    const char* path = g_dbus_message_get_path(message);
    const char* member = g_dbus_message_get_member(message);
    if (path == nullptr || member == nullptr || self->object_path != path) return message;
    if (std::string_view(member) != "SecondaryActivate" &&
        std::string_view(member) != "XAyatanaSecondaryActivate") {
      return message;
    }
    auto* callback = new std::function<void()>(self->on_activate);
    g_idle_add_full(G_PRIORITY_DEFAULT,
                    +[](gpointer p) -> gboolean {
                      auto* call = static_cast<std::function<void()>*>(p);
                      if (*call) (*call)();
                      return G_SOURCE_REMOVE;
                    },
                    callback, +[](gpointer p) { delete static_cast<std::function<void()>*>(p); });
    return message;  // the library still answers the call
  }
};

TrayIcon::TrayIcon(const std::string& id, const std::string& icon_path, const std::string& tooltip,
                   std::function<void(const std::string&)> on_item, std::function<void()> on_activate)
    : on_item_(std::move(on_item)), on_activate_(std::move(on_activate)) {
  // An image file is given to the indicator as a theme folder plus a name, which every
  // StatusNotifier host understands.
  std::string name = icon_path;
  std::string folder;
  if (g_path_is_absolute(icon_path.c_str())) {
    char* dir = g_path_get_dirname(icon_path.c_str());
    char* base = g_path_get_basename(icon_path.c_str());
    folder = dir;
    name = base;
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    g_free(dir);
    g_free(base);
  }
  if (name.empty()) name = "application-x-executable";
  indicator_ = app_indicator_new(id.c_str(), name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!folder.empty()) app_indicator_set_icon_theme_path(indicator_, folder.c_str());
  app_indicator_set_title(indicator_, tooltip.c_str());
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);

  GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (connection != nullptr) {
    // The library's object path: its id with every character outside [A-Za-z0-9_] as "_".
    std::string path = "/org/ayatana/NotificationItem/";
    for (char c : id) path += g_ascii_isalnum(c) ? c : '_';
    bus_filter_ = new BusFilter{connection, 0, path, on_activate_};
    bus_filter_->filter_id = g_dbus_connection_add_filter(connection, &BusFilter::filter, bus_filter_, nullptr);
  }
}

TrayIcon::~TrayIcon() {
  if (bus_filter_ != nullptr) {
    g_dbus_connection_remove_filter(bus_filter_->connection, bus_filter_->filter_id);
    g_object_unref(bus_filter_->connection);
    // A filter call may still run on the worker thread; the small record stays.
  }
  if (indicator_ != nullptr) {
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
  }
}

void TrayIcon::set_tooltip(const std::string& tooltip) {
  app_indicator_set_title(indicator_, tooltip.c_str());
}

void TrayIcon::set_menu(const std::vector<TrayItem>& items) {
  GtkWidget* menu = gtk_menu_new();
  filling_ = true;
  for (const TrayItem& item : items) {
    GtkWidget* widget = nullptr;
    switch (item.kind) {
      case TrayItem::Kind::kSeparator:
        widget = gtk_separator_menu_item_new();
        break;
      case TrayItem::Kind::kCheck:
        widget = gtk_check_menu_item_new_with_label(item.text.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked);
        break;
      case TrayItem::Kind::kPlain:
        widget = gtk_menu_item_new_with_label(item.text.c_str());
        break;
    }
    gtk_widget_set_sensitive(widget, item.enabled);
    if (item.kind != TrayItem::Kind::kSeparator) {
      auto* data = new ItemData{this, item.id};
      g_signal_connect_data(
          widget, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
            auto* d = static_cast<ItemData*>(p);
            if (!d->tray->filling_ && d->tray->on_item_) d->tray->on_item_(d->id);
          }),
          data, [](gpointer p, GClosure*) { delete static_cast<ItemData*>(p); }, GConnectFlags(0));
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    gtk_widget_show(widget);
  }
  filling_ = false;
  // The indicator owns its menus: it takes the new one and drops the old.
  app_indicator_set_menu(indicator_, GTK_MENU(menu));
  menu_ = menu;
}

}  // namespace vaskel::gtk
