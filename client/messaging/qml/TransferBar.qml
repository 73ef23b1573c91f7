import QtQuick
import QtQuick.Controls.Basic
import Zephrin.Ui

// How far an upload or a save has come, readable by screen readers.
ProgressBar {
    id: bar
    property string name

    implicitHeight: 4
    from: 0
    to: 1
    Accessible.role: Accessible.ProgressBar
    Accessible.name: name
    Accessible.description: Math.round(value * 100) + "%"
    background: Rectangle {
        implicitHeight: 4
        radius: 2
        color: Theme.border
    }
    contentItem: Item {
        Rectangle {
            width: bar.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: Theme.accent
        }
    }
}
