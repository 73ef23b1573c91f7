import QtQuick
import QtQuick.Controls.Basic
import Zephrin.Ui

// A text action that reads like a link.
AbstractButton {
    id: button
    // Enter and Return press a focused button too, as users expect (Space already does).
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    implicitWidth: label.implicitWidth + 4
    implicitHeight: label.implicitHeight + 4
    Accessible.name: text
    Accessible.role: Accessible.Button
    contentItem: Text {
        id: label
        text: button.text
        color: button.enabled ? Theme.link : Theme.textMuted
        font.pixelSize: 13
        font.weight: Font.DemiBold
        font.underline: button.hovered || button.visualFocus
    }
}
