#!/usr/bin/python3
# The program's tray icon as a StatusNotifier host sees it on the session bus: the item of
# process PID and its exported menu.
#   tray.py PID items          prints the menu, one line an item: "ID<TAB>LABEL<TAB>TOGGLE"
#                              (TOGGLE is -1 for a plain item, 0 or 1 for a check item)
#   tray.py PID click LABEL    sends the menu item of that label a "clicked" event, as the
#                              host does when the user picks it
# Exits 1 with a line on standard error when the process has no tray item or no such item.
import sys

from gi.repository import Gio, GLib

ITEM_PATH = "/org/ayatana/NotificationItem/tray"


def bus_name_of(bus, pid):
    names = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "ListNames", None, GLib.VariantType("(as)"), 0, 2000, None).unpack()[0]
    for name in names:
        if not name.startswith(":"):
            continue
        try:
            owner = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)),
                                  GLib.VariantType("(u)"), 0, 2000, None).unpack()[0]
        except GLib.Error:
            continue
        if owner != pid:
            continue
        try:
            bus.call_sync(name, ITEM_PATH, "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")),
                          GLib.VariantType("(v)"), 0, 2000, None)
            return name
        except GLib.Error:
            continue
    return None


def menu_items(bus, name):
    menu_path = bus.call_sync(name, ITEM_PATH, "org.freedesktop.DBus.Properties", "Get",
                              GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")),
                              GLib.VariantType("(v)"), 0, 2000, None).unpack()[0]
    layout = bus.call_sync(name, menu_path, "com.canonical.dbusmenu", "GetLayout",
                           GLib.Variant("(iias)", (0, -1, [])), None, 0, 2000, None).unpack()[1]
    found = []

    def walk(node):
        item_id, props, children = node
        if "label" in props:
            found.append((item_id, props["label"].replace("_", ""),
                          props.get("toggle-state", -1) if "toggle-type" in props else -1))
        for child in children:
            walk(child)

    walk(layout)
    return menu_path, found


def main():
    pid, what = int(sys.argv[1]), sys.argv[2]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    name = bus_name_of(bus, pid)
    if name is None:
        print(f"process {pid} has no tray item on the session bus", file=sys.stderr)
        return 1
    menu_path, items = menu_items(bus, name)
    if what == "items":
        for item_id, label, toggle in items:
            print(f"{item_id}\t{label}\t{toggle}")
        return 0
    label = sys.argv[3]
    for item_id, text, _ in items:
        if text == label:
            bus.call_sync(name, menu_path, "com.canonical.dbusmenu", "Event",
                          GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("i", 0), 0)),
                          None, 0, 2000, None)
            return 0
    print(f"no menu item {label!r} in {[text for _, text, _ in items]}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
