import QtQuick
import QtQuick.Controls.Basic
import Zephrin.Ui

// One message of the timeline: the unread divider before it, its header when it starts a
// group, then its badges, quote, text and reactions.
Item {
    id: row
    required property int index
    required property string messageId
    required property string authorName
    required property string authorInitial
    required property string timeText
    required property bool showHeader
    required property bool isOwn
    required property bool isUnread
    required property bool dividerBefore
    required property bool isPinned
    required property bool hasReply
    required property string replyAuthor
    required property string replyText
    required property bool replyDeleted
    required property string forwardText
    required property var segments
    required property bool showText
    required property bool isEdited
    required property var reactions
    required property var attachments
    property string channelId
    property QtObject access: null
    // Editing of the user's own messages; the row shows the editor in place of its text.
    property QtObject editing: null
    readonly property bool isEditing: editing !== null && editing.messageId === messageId
    required property bool isDeleted
    required property string accessibleText
    property bool highlighted: false
    property bool linksActive: false
    signal linkRequested(string url)

    implicitHeight: column.height + (showHeader ? 10 : 2)
    objectName: "messageRow"

    Accessible.role: Accessible.ListItem
    Accessible.name: accessibleText

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: divider.visible ? divider.height : 0
        color: row.highlighted ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.22)
             : row.isUnread ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.06)
             : row.isOwn ? Qt.rgba(1, 1, 1, 0.02) : "transparent"
        Behavior on color { ColorAnimation { duration: 300 } }
        Rectangle {
            visible: row.isUnread || row.highlighted
            width: 2
            height: parent.height
            color: Theme.accent
        }
    }

    HoverHandler { id: hover }

    // Positioners rather than layouts: a reused delegate takes its new sizes in the same pass.
    Column {
        id: column
        width: parent.width

        Item {
            id: divider
            objectName: "unreadDivider"
            visible: row.dividerBefore
            width: parent.width
            height: 26
            Rectangle {
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 32 - dividerLabel.width - 8
                height: 1
                color: Theme.danger
            }
            Label {
                id: dividerLabel
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: i18n.upper(i18n.t("chat.unreadDivider"))
                textFormat: Text.PlainText
                color: Theme.danger
                font.pixelSize: 11
                font.weight: Font.Bold
            }
        }

        Item {
            width: parent.width
            height: Math.max(avatar.visible ? avatar.height : continuationTime.height, content.height) + content.y

            // The avatar column: the author's initial, or a continuation's time.
            Rectangle {
                id: avatar
                visible: row.showHeader
                x: 16
                y: content.y
                width: 36
                height: 36
                radius: 18
                color: Theme.surfaceRaised
                Label {
                    anchors.centerIn: parent
                    text: row.authorInitial
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
            }
            Label {
                id: continuationTime
                visible: !row.showHeader
                x: 16 + 36 - width
                y: content.y + 3
                text: row.timeText
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.pixelSize: 10
            }

            Column {
                id: content
                x: 64
                y: row.showHeader ? 8 : 0
                width: parent.width - x - 16
                spacing: 3

                Row {
                    visible: row.showHeader
                    spacing: 8
                    Label {
                        text: row.authorName
                        textFormat: Text.PlainText
                        color: Theme.text
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                    Label {
                        anchors.baseline: parent.children[0].baseline
                        text: row.timeText
                        textFormat: Text.PlainText
                        color: Theme.textMuted
                        font.pixelSize: 11
                    }
                }

                Label {
                    visible: row.isPinned
                    text: "📌 " + i18n.t("chat.pinnedBadge")
                    textFormat: Text.PlainText
                    color: Theme.idle
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                }

                Row {
                    visible: row.hasReply
                    width: parent.width
                    spacing: 6
                    Rectangle { width: 2; height: replyAuthorLabel.height; color: Theme.border }
                    Label {
                        id: replyAuthorLabel
                        text: row.replyAuthor
                        textFormat: Text.PlainText
                        color: Theme.textMuted
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                    }
                    Label {
                        objectName: "replyPreview"
                        width: parent.width - replyAuthorLabel.width - 14
                        text: row.replyText
                        textFormat: Text.PlainText
                        color: Theme.textMuted
                        font.pixelSize: 12
                        font.italic: row.replyDeleted
                        elide: Text.ElideRight
                    }
                }

                Label {
                    visible: row.forwardText.length > 0
                    width: parent.width
                    text: row.forwardText
                    textFormat: Text.PlainText
                    color: Theme.textMuted
                    font.pixelSize: 12
                    wrapMode: Text.WordWrap
                }

                Loader {
                    width: parent.width
                    active: row.isEditing
                    visible: active
                    sourceComponent: InlineMessageEditor { editing: row.editing }
                }

                MessageText {
                    visible: row.showText && !row.isEditing
                    width: parent.width
                    segments: row.showText ? row.segments : []
                    linksActive: row.linksActive
                    onLinkRequested: url => row.linkRequested(url)
                }

                Column {
                    objectName: "messageAttachments"
                    visible: row.attachments.length > 0 && row.access !== null
                    width: parent.width
                    topPadding: 2
                    spacing: 6
                    Accessible.role: Accessible.Grouping
                    Accessible.name: i18n.t("chat.attachmentsAria")
                    Repeater {
                        model: row.access !== null ? row.attachments : []
                        delegate: AttachmentView {
                            required property var modelData
                            width: parent.width
                            attachment: modelData
                            channelId: row.channelId
                            messageId: row.messageId
                            access: row.access
                        }
                    }
                }

                Label {
                    visible: row.isEdited
                    text: "(" + i18n.t("chat.edited") + ")"
                    textFormat: Text.PlainText
                    color: Theme.textMuted
                    font.pixelSize: 10
                }

                Flow {
                    visible: row.reactions.length > 0
                    width: parent.width
                    spacing: 6
                    Repeater {
                        model: row.reactions
                        // Reading only: adding and removing reactions comes with the message actions.
                        delegate: Rectangle {
                            required property var modelData
                            width: chip.implicitWidth + 16
                            height: 24
                            radius: 12
                            color: modelData.mine ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.25) : Theme.surfaceRaised
                            border.color: modelData.mine ? Theme.accent : Theme.border
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData.emoji + " " + modelData.count
                            Label {
                                id: chip
                                anchors.centerIn: parent
                                text: modelData.emoji + "  " + i18n.number(modelData.count)
                                textFormat: Text.PlainText
                                color: Theme.text
                                font.pixelSize: 12
                            }
                        }
                    }
                }
            }
        }
    }

    // The user's own message offers editing while the pointer is over it.
    ToolButton {
        objectName: "editMessageButton"
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: 2
        visible: (hover.hovered || activeFocus) && row.isOwn && !row.isDeleted && !row.isEditing
                 && row.editing !== null
        text: "✎"
        Accessible.name: i18n.t("chat.action.edit")
        ToolTip.visible: hovered
        ToolTip.text: Accessible.name
        onClicked: row.editing.begin(row.channelId, row.messageId)
    }
}
