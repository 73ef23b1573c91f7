import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zephrin.Frame
import Zephrin.Ui

// Under the columns: the notification button, the server dock and the user panel.
Rectangle {
    id: rail
    required property QtObject session
    required property Window window

    objectName: "bottomRail"
    color: Theme.titleBar

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: Theme.border
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 12

        DockButton {
            objectName: "notificationButton"
            readonly property QtObject center: rail.session.notifications.center
            imageSource: center.unreadCount > 0 ? "qrc:/zephrin/icons/bell-unread.svg" : "qrc:/zephrin/icons/bell.svg"
            badge: center.badge
            active: rail.session.notifications.centerOpen
            Accessible.name: "Bildirimleri aç"
            onClicked: rail.session.notifications.toggleCenter()
        }
        Rectangle {
            Layout.preferredWidth: 1
            Layout.preferredHeight: 36
            color: Theme.border
        }
        ServerDock {
            Layout.fillWidth: true
            Layout.fillHeight: true
            session: rail.session
            window: rail.window
        }
        UserPanel {
            Layout.fillHeight: true
            session: rail.session
        }
    }
}
