/*
 * Decides which platform operations may be called, from a fixed table that maps each family to its
 * set of command names. The table is built once on first use and only read afterwards; a lookup
 * finds the family, then the command inside it. The answer is just permission: NativeShell asks it
 * before it dispatches, and a granted command can still turn out to be unavailable there.
 */
#include "access_list.h"

#include <QHash>
#include <QSet>

namespace zephrin {

namespace {
using Grants = QHash<QString, QSet<QString>>;

// Each family is inserted once with its whole set. A second insert under the same key would
// replace the first set, not add to it, so new commands belong in the existing list.
Grants buildGrants()
{
    Grants grants;
    grants.insert(QStringLiteral("app"), {"version", "name", "runtime_version", "identifier", "bundle_type",
                                          "register_listener", "remove_listener"});
    grants.insert(QStringLiteral("autostart"), {"enable", "disable", "is_enabled"});
    grants.insert(QStringLiteral("deep-link"), {"get_current"});
    grants.insert(QStringLiteral("event"), {"listen", "unlisten", "emit", "emit_to"});
    grants.insert(QStringLiteral("image"), {"new", "from_bytes", "from_path", "rgba", "size"});
    grants.insert(QStringLiteral("menu"),
                  {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
                   "create_default", "set_as_app_menu", "set_as_window_menu", "set_as_help_menu_for_nsapp",
                   "set_as_windows_menu_for_nsapp", "text", "set_text", "is_enabled", "set_enabled",
                   "set_accelerator", "is_checked", "set_checked", "set_icon"});
    grants.insert(QStringLiteral("notification"),
                  {"notify", "show", "batch", "cancel", "is_permission_granted", "request_permission",
                   "check_permissions", "permission_state", "register_action_types", "register_listener",
                   "get_active", "get_pending", "remove_active", "create_channel", "delete_channel",
                   "list_channels"});
    grants.insert(QStringLiteral("path"), {"resolve_directory", "resolve", "normalize", "join", "dirname",
                                           "extname", "basename", "is_absolute"});
    grants.insert(QStringLiteral("resources"), {"close"});
    grants.insert(QStringLiteral("tray"), {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip",
                                           "set_title", "set_visible", "set_temp_dir_path", "set_icon_as_template",
                                           "set_show_menu_on_left_click"});
    grants.insert(QStringLiteral("webview"),
                  {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"});
    // Most entries only read window state, and a command that changes the window has to be named
    // in the second group to be callable.
    grants.insert(QStringLiteral("window"),
                  {// read-only queries
                   "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size", "title",
                   "theme", "cursor_position", "current_monitor", "primary_monitor", "monitor_from_point",
                   "available_monitors", "get_all_windows", "is_fullscreen", "is_minimized", "is_maximized",
                   "is_focused", "is_decorated", "is_resizable", "is_maximizable", "is_minimizable",
                   "is_closable", "is_visible", "is_enabled", "is_always_on_top", "is_always_on_bottom",
                   "is_visible_on_all_workspaces", "is_skip_taskbar",
                   // the few that act
                   "show", "unminimize", "set_focus", "minimize", "toggle_maximize", "internal_toggle_maximize",
                   "close", "start_dragging", "request_user_attention"});
    grants.insert(QStringLiteral("global-shortcut"), {"register", "unregister", "is_registered"});
    return grants;
}
} // namespace

// Both names must match exactly, including case, and a command counts only within its own family:
// "tray" with "set_title" is granted, while "window" with "set_title" is refused because that set
// lacks it.
bool isGrantedPlatformCommand(const QString& family, const QString& command)
{
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static const Grants grants = buildGrants();
    const auto it = grants.constFind(family);
    // The end check comes first because an unknown family has no set to look in; it is refused
    // like an unknown command.
    return it != grants.constEnd() && it->contains(command);
}

} // namespace zephrin
