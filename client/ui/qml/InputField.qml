import QtQuick
import QtQuick.Controls.Basic
import Zephrin.Ui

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
    // Set by the form when the typed value breaks the field's rule.
    property bool invalid: false
    Accessible.name: placeholderText

    background: Rectangle {
        radius: 6
        color: Theme.surface
        border.width: field.activeFocus || field.invalid ? 2 : 1
        border.color: field.invalid ? Theme.danger : (field.activeFocus ? Theme.focusRing : Theme.border)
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
