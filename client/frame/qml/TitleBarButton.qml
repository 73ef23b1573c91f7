import QtQuick
import QtQuick.Controls.Basic
import Zephrin.Ui

// One of the three window buttons; the label doubles as tooltip and accessible name.
Button {
    id: button
    // Enter and Return press a focused button too, as users expect (Space already does).
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    required property string label
    property string glyph
    property bool destructive: false

    width: 46
    height: parent ? parent.height : 36
    focusPolicy: Qt.TabFocus
    Accessible.name: label
    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: label

    background: Rectangle {
        color: button.down ? Qt.darker(hoverColor, 1.2) : (button.hovered ? hoverColor : "transparent")
        readonly property color hoverColor: button.destructive ? Theme.danger : Theme.surfaceRaised
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.focusRing
    }
    contentItem: Text {
        text: button.glyph
        color: Theme.text
        font.pixelSize: 14
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
