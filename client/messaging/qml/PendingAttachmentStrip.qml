import QtQuick
import QtQuick.Controls.Basic
import Zephrin.Ui
import Zephrin.Messaging

// The files waiting to go with the next message: a preview or an icon, the name, the size and
// how the upload stands, and a remove button (not while a send runs).
Flow {
    id: strip
    required property QtObject attachments
    property bool busy: false

    objectName: "pendingAttachments"
    spacing: 8
    Accessible.role: Accessible.Grouping
    Accessible.name: i18n.t("chat.attachments")

    Repeater {
        model: strip.attachments
        delegate: Rectangle {
            id: entry
            required property string attachmentId
            required property string fileName
            required property string sizeText
            required property string status
            required property string error
            required property string previewPath
            required property bool isImage
            required property real progress
            readonly property string stateText: status === "uploading" ? i18n.t("chat.attachment.uploading")
                                              : status === "uploaded" ? i18n.t("chat.attachment.ready")
                                              : status === "error" ? error : ""

            objectName: "pendingAttachment"
            width: 240
            height: 72
            radius: 8
            color: Theme.surfaceRaised
            border.color: status === "error" ? Theme.danger : Theme.border
            border.width: status === "error" ? 2 : 1
            Accessible.role: Accessible.ListItem
            Accessible.name: fileName + ", " + sizeText + (stateText.length > 0 ? " - " + stateText : "")

            Item {
                id: icon
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 44
                height: 44
                LocalImage {
                    id: preview
                    anchors.fill: parent
                    path: entry.isImage ? entry.previewPath : ""
                }
                Label {
                    anchors.centerIn: parent
                    visible: !preview.ready
                    text: "📄"
                    font.pixelSize: 24
                }
            }
            Column {
                x: icon.x + icon.width + 8
                anchors.verticalCenter: parent.verticalCenter
                width: entry.width - x - removeButton.width - 8
                spacing: 2
                Label {
                    width: parent.width
                    text: entry.fileName
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    elide: Text.ElideMiddle
                }
                Label {
                    objectName: "pendingAttachmentState"
                    width: parent.width
                    text: entry.sizeText + (entry.stateText.length > 0 ? " - " + entry.stateText : "")
                    textFormat: Text.PlainText
                    color: entry.status === "error" ? Theme.danger : Theme.textMuted
                    font.pixelSize: 11
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                TransferBar {
                    width: parent.width
                    visible: entry.status === "uploading"
                    value: entry.progress
                    name: i18n.t("chat.attachment.uploading") + " " + entry.fileName
                }
            }
            ToolButton {
                id: removeButton
                objectName: "removeAttachmentButton"
                anchors.top: parent.top
                anchors.right: parent.right
                width: 26
                height: 26
                text: "×"
                enabled: !strip.busy
                Accessible.name: i18n.t("chat.removeAttachment")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: strip.attachments.removeAttachment(entry.attachmentId)
            }
        }
    }
}
