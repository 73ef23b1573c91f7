import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zephrin.Frame
import Zephrin.Ui

// Home, then one button per server. A secondary click on a server opens its menu.
Item {
    id: dock
    required property QtObject session
    required property Window window
    readonly property bool social: session.frame.workspace.activeWorkspace === "friends"

    objectName: "serverDock"
    Accessible.role: Accessible.ToolBar
    Accessible.name: i18n.t("serverSidebar.dockLabel")

    RowLayout {
        anchors.fill: parent
        spacing: 10

        DockButton {
            objectName: "homeButton"
            imageSource: "qrc:/zephrin/icons/zephrin.svg"
            active: dock.social
            badge: dock.session.frame.serverDock.homeBadge
            Accessible.name: i18n.t("serverSidebar.homeAria")
            onClicked: dock.session.frame.navigation.openHome()
        }
        Rectangle {
            Layout.preferredWidth: 2
            Layout.preferredHeight: 28
            radius: 1
            color: Theme.border
        }
        ListView {
            id: servers
            objectName: "serverButtons"
            Layout.fillHeight: true
            Layout.preferredWidth: Math.min(contentWidth, dock.width - 140)
            orientation: ListView.Horizontal
            spacing: 10
            clip: true
            model: dock.session.community.serverList
            boundsBehavior: Flickable.StopAtBounds
            delegate: Item {
                id: entry
                required property string serverId
                required property string name
                required property string initials
                required property string iconUrl
                width: 44
                height: ListView.view.height

                DockButton {
                    id: serverButton
                    objectName: "server:" + entry.serverId
                    anchors.verticalCenter: parent.verticalCenter
                    label: entry.initials
                    imageSource: entry.iconUrl
                    active: !dock.social && dock.session.community.store.activeServerId === entry.serverId
                    Accessible.name: entry.name
                    onClicked: dock.session.frame.navigation.openServer(entry.serverId)
                    onActiveFocusChanged: if (activeFocus) servers.positionViewAtIndex(servers.indexAt(entry.x, 1), ListView.Contain)
                    Keys.onMenuPressed: {
                        const p = serverButton.mapToItem(null, serverButton.width / 2, 0)
                        menu.openFor(entry.serverId, entry.name, p.x, p.y)
                    }
                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: (eventPoint) => {
                            const p = serverButton.mapToItem(null, eventPoint.position.x, eventPoint.position.y)
                            menu.openFor(entry.serverId, entry.name, p.x, p.y)
                        }
                    }
                }
            }
        }
        // "+" (serverSidebar.addServer) joins here with the create-or-join window.
        Item { Layout.fillWidth: true }
    }

    ServerMenu {
        id: menu
        session: dock.session
        window: dock.window
    }
}
