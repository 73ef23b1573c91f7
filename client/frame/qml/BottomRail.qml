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

        // The notification centre opens from here once it exists.
        DockButton {
            objectName: "notificationButton"
            enabled: false
            imageSource: "qrc:/zephrin/icons/bell.svg"
            Accessible.name: i18n.t("notifications.center.aria")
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
