import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zephrin.Frame
import Zephrin.Ui

// One server's menu, opened at the pointer and kept inside the window. It closes on a press
// elsewhere, Escape, a resize of the window or the window losing focus.
Popup {
    id: menu
    required property QtObject session
    required property Window window
    property string serverId
    property string serverName
    property var options: ({})
    // The entries whose feature exists; each comes back with the server settings window and the
    // leave-or-delete dialog. A menu with nothing to offer does not open.
    readonly property var built: ({ settings: false, remove: false, leave: false })

    objectName: "serverMenu"
    parent: window.contentItem
    width: 212
    padding: 6
    modal: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    function openFor(id, name, x, y) {
        serverId = id
        serverName = name
        options = session.frame.serverDock.menuOptions(id)
        if (!["settings", "remove", "leave"].some(entry => menu.built[entry] && menu.options[entry]))
            return
        const placed = session.frame.serverDock.menuPosition(x, y, window.width, window.height)
        menu.x = placed.x
        menu.y = placed.y
        open()
    }

    Connections {
        target: menu.window
        function onWidthChanged() { menu.close() }
        function onHeightChanged() { menu.close() }
        function onActiveChanged() { if (!menu.window.active) menu.close() }
    }

    background: Rectangle {
        radius: 8
        color: Theme.surfaceRaised
        border.color: Theme.border
    }

    contentItem: ColumnLayout {
        spacing: 2
        Accessible.role: Accessible.PopupMenu
        Accessible.name: i18n.t("channelSidebar.serverMenuAria", { name: menu.serverName })
        MenuEntry {
            objectName: "serverMenuSettings"
            visible: menu.built.settings && !!menu.options.settings
            text: i18n.t("serverSidebar.menu.settings")
        }
        MenuEntry {
            objectName: "serverMenuDelete"
            visible: menu.built.remove && !!menu.options.remove
            danger: true
            text: i18n.t("serverSidebar.menu.delete")
        }
        MenuEntry {
            objectName: "serverMenuLeave"
            visible: menu.built.leave && !!menu.options.leave
            danger: true
            text: i18n.t("serverSidebar.menu.leave")
        }
    }

    component MenuEntry: ItemDelegate {
        id: entry
        property bool danger: false
        Layout.fillWidth: true
        implicitHeight: 38
        activeFocusOnTab: true
        Accessible.name: text
        contentItem: Text {
            text: entry.text
            color: entry.danger ? Theme.danger : Theme.text
            font.pixelSize: 13
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            radius: 6
            color: entry.hovered || entry.visualFocus ? Theme.surface : "transparent"
            border.width: entry.visualFocus ? 2 : 0
            border.color: Theme.focusRing
        }
    }
}
