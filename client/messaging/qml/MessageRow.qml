import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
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
    required property string accessibleText
    property bool highlighted: false

    implicitHeight: content.implicitHeight + (showHeader ? 10 : 2)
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

    ColumnLayout {
        id: content
        width: parent.width
        spacing: 2

        RowLayout {
            id: divider
            objectName: "unreadDivider"
            visible: row.dividerBefore
            Layout.fillWidth: true
            Layout.topMargin: 6
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            spacing: 8
            Rectangle { Layout.fillWidth: true; height: 1; color: Theme.danger }
            Label {
                text: i18n.upper(i18n.t("chat.unreadDivider"))
                textFormat: Text.PlainText
                color: Theme.danger
                font.pixelSize: 11
                font.weight: Font.Bold
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: row.showHeader ? 8 : 0
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            spacing: 12

            // The avatar column: the author's initial, or a continuation's time.
            Item {
                Layout.preferredWidth: 36
                Layout.preferredHeight: row.showHeader ? 36 : continuationTime.implicitHeight
                Layout.alignment: Qt.AlignTop
                Rectangle {
                    visible: row.showHeader
                    anchors.fill: parent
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
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.topMargin: 3
                    text: row.timeText
                    textFormat: Text.PlainText
                    color: Theme.textMuted
                    font.pixelSize: 10
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3

                RowLayout {
                    visible: row.showHeader
                    spacing: 8
                    Label {
                        text: row.authorName
                        textFormat: Text.PlainText
                        color: Theme.text
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                        Layout.maximumWidth: 320
                    }
                    Label {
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

                RowLayout {
                    visible: row.hasReply
                    Layout.fillWidth: true
                    spacing: 6
                    Rectangle { width: 2; Layout.fillHeight: true; color: Theme.border }
                    Label {
                        text: row.replyAuthor
                        textFormat: Text.PlainText
                        color: Theme.textMuted
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                    }
                    Label {
                        objectName: "replyPreview"
                        Layout.fillWidth: true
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
                    Layout.fillWidth: true
                    text: row.forwardText
                    textFormat: Text.PlainText
                    color: Theme.textMuted
                    font.pixelSize: 12
                    wrapMode: Text.WordWrap
                }

                MessageText {
                    visible: row.showText
                    Layout.fillWidth: true
                    segments: row.showText ? row.segments : []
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
                    Layout.fillWidth: true
                    Layout.topMargin: 2
                    spacing: 6
                    Repeater {
                        model: row.reactions
                        // Reading only: adding and removing reactions comes with the message actions.
                        delegate: Rectangle {
                            required property var modelData
                            implicitWidth: chip.implicitWidth + 16
                            implicitHeight: 24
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
}
