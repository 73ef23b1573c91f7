import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zephrin.Ui

// An image attachment over the whole window, from a fresh access URL. Escape, Close or a click
// beside the image closes it.
ModalLayer {
    id: dialog
    required property QtObject access
    readonly property var attachment: access.preview
    readonly property bool hasAttachment: attachment.id !== undefined

    objectName: "imagePreview"
    open: hasAttachment
    name: hasAttachment ? i18n.t("chat.imagePreviewDialogAria", { fileName: attachment.fileName }) : ""
    initialFocus: closeButton
    onCloseRequested: access.closePreview()

    AccessUrl {
        id: resolver
        access: dialog.access
        active: dialog.hasAttachment
        channelId: dialog.hasAttachment ? dialog.attachment.channelId : ""
        messageId: dialog.hasAttachment ? dialog.attachment.messageId : ""
        attachmentId: dialog.hasAttachment ? dialog.attachment.id : ""
        fallback: dialog.hasAttachment ? dialog.attachment.url : ""
    }

    Rectangle {
        id: toolbar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 56
        color: Theme.panel
        MouseArea { anchors.fill: parent }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 18
            anchors.rightMargin: 12
            spacing: 12
            Label {
                Layout.fillWidth: true
                text: dialog.hasAttachment ? dialog.attachment.fileName : ""
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: 14
                font.weight: Font.DemiBold
                elide: Text.ElideMiddle
            }
            Label {
                text: dialog.hasAttachment ? dialog.attachment.sizeText : ""
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.pixelSize: 12
            }
            SaveButton {
                visible: dialog.hasAttachment
                access: dialog.access
                attachment: dialog.hasAttachment ? dialog.attachment : ({ id: "", fileName: "" })
                channelId: dialog.hasAttachment ? dialog.attachment.channelId : ""
                messageId: dialog.hasAttachment ? dialog.attachment.messageId : ""
            }
            SecondaryButton {
                id: closeButton
                objectName: "closePreviewButton"
                text: "×"
                font.pixelSize: 18
                Accessible.name: i18n.t("chat.imagePreviewClose")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: dialog.access.closePreview()
            }
        }
    }

    Image {
        id: image
        objectName: "previewImage"
        anchors.top: toolbar.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: 24
        width: Math.min(parent.width - 48, implicitWidth > 0 ? implicitWidth : parent.width)
        height: Math.min(parent.height - toolbar.height - 48, implicitHeight > 0 ? implicitHeight : parent.height)
        source: resolver.url
        asynchronous: true
        fillMode: Image.PreserveAspectFit
        // The full picture, but never decoded beyond the window's size.
        sourceSize.width: dialog.width * Screen.devicePixelRatio
        sourceSize.height: dialog.height * Screen.devicePixelRatio
        // A press on the picture itself is not a press beside it.
        MouseArea {
            anchors.centerIn: parent
            width: image.paintedWidth
            height: image.paintedHeight
        }
    }
    Label {
        anchors.centerIn: image
        visible: dialog.hasAttachment && image.status !== Image.Ready
        text: image.status === Image.Error ? i18n.t("chat.contentUnavailable") : i18n.t("chat.imageLoading")
        textFormat: Text.PlainText
        color: Theme.text
        font.pixelSize: 14
    }
}
