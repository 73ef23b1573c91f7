import QtQuick
import QtQuick.Controls.Basic
import Zephrin.Ui

Button {
    id: button
    // Enter and Return press a focused button too, as users expect (Space already does).
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    implicitHeight: 42
    Accessible.name: text
    contentItem: Text {
        text: button.text
        color: "white"
        opacity: button.enabled ? 1 : 0.6
        font.pixelSize: 14
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 8
        color: !button.enabled ? Qt.darker(Theme.accent, 1.6) : (button.down ? Qt.darker(Theme.accent, 1.2) : (button.hovered ? Qt.lighter(Theme.accent, 1.1) : Theme.accent))
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.focusRing
    }
}
