import QtQuick
import QtQuick.Controls.Basic
import Zephrin.Ui

// Files dragged over the channel: "Drop files", and a drop attaches them to the message being
// written. Drags without files pass by.
DropArea {
    id: area
    required property QtObject attachments

    objectName: "dropOverlay"
    keys: ["text/uri-list"]
    onEntered: drag => {
        if (!drag.hasUrls) {
            drag.accepted = false;
            return;
        }
        drag.accept(Qt.CopyAction);
    }
    onDropped: drop => {
        if (!drop.hasUrls)
            return;
        drop.accept(Qt.CopyAction);
        area.attachments.addUrls(drop.urls);
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 12
        visible: area.containsDrag
        radius: 14
        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.18)
        border.color: Theme.accent
        border.width: 2
        Column {
            anchors.centerIn: parent
            spacing: 6
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "📎"
                font.pixelSize: 40
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: i18n.t("chat.drop.title")
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: 20
                font.weight: Font.Bold
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: i18n.t("chat.drop.body")
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.pixelSize: 14
            }
        }
    }
}
