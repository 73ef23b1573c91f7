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
            visible: !!menu.options.settings
            text: i18n.t("serverSidebar.menu.settings")
            // The server settings window opens over the server once it exists.
            onClicked: {
                menu.session.frame.navigation.openServer(menu.serverId)
                menu.close()
            }
        }
        // The leave-or-delete dialog opens from these once it exists.
        MenuEntry {
            objectName: "serverMenuDelete"
            visible: !!menu.options.remove
            danger: true
            text: i18n.t("serverSidebar.menu.delete")
            onClicked: menu.close()
        }
        MenuEntry {
            objectName: "serverMenuLeave"
            visible: !!menu.options.leave
            danger: true
            text: i18n.t("serverSidebar.menu.leave")
            onClicked: menu.close()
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
