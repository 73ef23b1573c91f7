import QtQuick
import Zephrin.Frame
import Zephrin.Ui

// Shown where a screen is not ready yet: the brand, quietly.
Item {
    id: waiting
    property string version

    Column {
        anchors.centerIn: parent
        spacing: 12

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/zephrin/icons/zephrin.svg"
            sourceSize: Qt.size(72, 72)
            Accessible.ignored: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Zephrin"
            color: Theme.text
            font.pixelSize: 28
            font.weight: Font.DemiBold
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "v" + waiting.version
            color: Theme.textMuted
            font.pixelSize: 13
        }
    }
}
