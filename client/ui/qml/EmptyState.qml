import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zephrin.Ui

// A column's waiting or empty state: an optional mark, a kicker, a title and a body.
Item {
    id: state
    property string mark
    property string kicker
    property string title
    property string body
    default property alias extra: column.data

    Accessible.role: Accessible.StaticText
    Accessible.name: title

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 8

        Label {
            visible: state.mark.length > 0
            Layout.alignment: Qt.AlignHCenter
            text: state.mark
            textFormat: Text.PlainText
            color: Theme.accent
            font.pixelSize: 40
            font.weight: Font.Light
        }
        Label {
            visible: state.kicker.length > 0
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: i18n.upper(state.kicker)
            textFormat: Text.PlainText
            color: Theme.accent
            font.pixelSize: 11
            font.weight: Font.Bold
            font.letterSpacing: 1
            wrapMode: Text.WordWrap
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: state.title
            textFormat: Text.PlainText
            color: Theme.text
            font.pixelSize: 18
            font.weight: Font.DemiBold
            wrapMode: Text.WordWrap
        }
        Label {
            visible: state.body.length > 0
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: state.body
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.pixelSize: 13
            lineHeight: 1.2
            wrapMode: Text.WordWrap
        }
    }
}
