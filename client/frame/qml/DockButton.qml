import QtQuick
import QtQuick.Controls.Basic
import Zephrin.Frame
import Zephrin.Ui

// A round button of the bottom rail: an image, or a short label when there is none.
AbstractButton {
    id: button
    // Enter and Return press a focused button too, as users expect (Space already does).
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    property string label
    property url imageSource
    property bool active: false
    property string badge

    implicitWidth: 44
    implicitHeight: 44
    activeFocusOnTab: true
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    // The open server is selected; a badge's count is read with the name.
    Accessible.selectable: true
    Accessible.selected: button.active
    Accessible.description: button.badge
    ToolTip.visible: hovered && Accessible.name.length > 0
    ToolTip.text: Accessible.name
    ToolTip.delay: 500

    background: Rectangle {
        radius: button.active ? 14 : 22
        color: button.active ? Theme.accent
                             : (button.hovered && button.enabled ? Theme.surfaceRaised : Theme.surface)
        opacity: button.enabled ? 1 : 0.5
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.focusRing
        Behavior on radius { NumberAnimation { duration: 120 } }
    }
    // The label stands in until the image has loaded, and for good when it cannot load.
    contentItem: Item {
        Image {
            id: icon
            objectName: "dockIcon"
            anchors.fill: parent
            anchors.margins: 6
            visible: status === Image.Ready
            source: button.imageSource
            sourceSize: Qt.size(64, 64)
            fillMode: Image.PreserveAspectFit
            Accessible.ignored: true
        }
        Text {
            objectName: "dockLabel"
            anchors.centerIn: parent
            visible: !icon.visible
            text: button.label
            textFormat: Text.PlainText
            color: Theme.text
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
    }

    Rectangle {
        objectName: "badge"
        visible: button.badge.length > 0
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.rightMargin: -4
        anchors.topMargin: -4
        height: 18
        width: Math.max(18, badgeText.implicitWidth + 10)
        radius: 9
        color: Theme.danger
        border.color: Theme.titleBar
        border.width: 2
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: button.badge
            color: "white"
            font.pixelSize: 10
            font.weight: Font.Bold
        }
    }
}
