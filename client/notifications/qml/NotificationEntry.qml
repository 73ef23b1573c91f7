import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zephrin.Ui

// One entry of the notification centre: avatar, kind and time, headline, preview, context.
ItemDelegate {
    id: entry
    required property string notificationId
    required property string kind
    required property string kindLabel
    required property bool isRead
    required property string avatarUrl
    required property string avatarLetter
    required property string headline
    required property string preview
    required property string context
    required property string time
    property bool current: false
    signal activated()

    objectName: "notification:" + notificationId
    focusPolicy: Qt.NoFocus
    padding: 10
    Accessible.role: Accessible.ListItem
    Accessible.name: headline + ", " + preview + ", " + context + ", " + time
    Accessible.description: kindLabel
    onClicked: activated()

    background: Rectangle {
        radius: 8
        color: entry.hovered || entry.current ? Theme.surfaceRaised : (entry.isRead ? "transparent" : Qt.lighter(Theme.surface, 1.12))
        border.width: entry.current ? 2 : 0
        border.color: Theme.focusRing
    }

    contentItem: RowLayout {
        spacing: 10
        Rectangle {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            radius: 18
            color: Theme.accent
            clip: true
            Image {
                id: avatar
                anchors.fill: parent
                visible: status === Image.Ready
                source: entry.avatarUrl
                sourceSize: Qt.size(72, 72)
                fillMode: Image.PreserveAspectCrop
                Accessible.ignored: true
            }
            Text {
                anchors.centerIn: parent
                visible: !avatar.visible
                text: entry.avatarLetter
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Image {
                    Layout.preferredWidth: 14
                    Layout.preferredHeight: 14
                    source: entry.kind === "reaction" ? "qrc:/zephrin/icons/reaction.svg" : "qrc:/zephrin/icons/bell.svg"
                    sourceSize: Qt.size(28, 28)
                    Accessible.ignored: true
                }
                Label {
                    text: entry.kindLabel
                    textFormat: Text.PlainText
                    color: Theme.link
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                }
                Label {
                    Layout.fillWidth: true
                    text: "· " + entry.time
                    textFormat: Text.PlainText
                    color: Theme.textMuted
                    font.pixelSize: 11
                    elide: Text.ElideRight
                }
                Rectangle {
                    objectName: "unreadDot"
                    visible: !entry.isRead
                    Layout.preferredWidth: 8
                    Layout.preferredHeight: 8
                    radius: 4
                    color: Theme.accent
                }
            }
            Label {
                Layout.fillWidth: true
                text: entry.headline
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: 14
                font.weight: entry.isRead ? Font.Normal : Font.DemiBold
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                text: entry.preview
                textFormat: Text.PlainText
                color: Theme.text
                opacity: 0.85
                font.pixelSize: 13
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                text: entry.context
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.pixelSize: 11
                elide: Text.ElideRight
            }
        }
    }
}
