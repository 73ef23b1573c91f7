import QtQuick
import QtQuick.Controls.Basic
import Zephrin.Frame

// A single-line text input in the house look, with the edit menu on right click.
TextField {
    id: field
    color: Theme.text
    placeholderTextColor: Theme.textMuted
    selectByMouse: true
    font.pixelSize: 14
    leftPadding: 12
    rightPadding: 12
    implicitHeight: 40
    readonly property alias editMenu: editMenu
    Accessible.name: placeholderText

    background: Rectangle {
        radius: 6
        color: Theme.surface
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? Theme.focusRing : Theme.border
    }

    TextEditMenu {
        id: editMenu
        target: field
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (eventPoint) => editMenu.openAt(eventPoint.position)
    }
}
