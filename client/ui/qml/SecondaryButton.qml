import QtQuick
import QtQuick.Controls.Basic
import Zephrin.Ui

Button {
    id: button
    // Enter and Return press a focused button too, as users expect (Space already does).
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    implicitHeight: 36
    leftPadding: 14
    rightPadding: 14
    Accessible.name: text
    contentItem: Text {
        text: button.text
        color: Theme.text
        opacity: button.enabled ? 1 : 0.45
        font.pixelSize: 13
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 6
        color: button.down ? Qt.darker(Theme.surfaceRaised, 1.2) : (button.hovered && button.enabled ? Qt.lighter(Theme.surfaceRaised, 1.25) : Theme.surfaceRaised)
        border.width: button.visualFocus ? 2 : 1
        border.color: button.visualFocus ? Theme.focusRing : Theme.border
    }
}
