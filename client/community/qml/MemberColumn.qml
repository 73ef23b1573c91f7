import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zephrin.Ui

// The active server's members, in their sections.
Rectangle {
    id: column
    required property QtObject session
    readonly property QtObject members: session.community.memberList

    objectName: "memberColumn"
    color: Theme.panel

    ListView {
        id: list
        objectName: "memberListView"
        anchors.fill: parent
        anchors.topMargin: 8
        clip: true
        model: column.members
        activeFocusOnTab: true
        keyNavigationEnabled: true
        highlightFollowsCurrentItem: true
        Accessible.role: Accessible.List
        Accessible.name: i18n.t("members.listAria")
        section.property: "sectionTitle"
        section.delegate: Label {
            required property string section
            width: ListView.view.width
            leftPadding: 16
            topPadding: 12
            bottomPadding: 4
            text: i18n.upper(section)
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.pixelSize: 11
            font.weight: Font.Bold
            elide: Text.ElideRight
        }
        delegate: ItemDelegate {
            id: row
            required property int index
            required property string label
            required property string username
            required property string status
            required property string nameColor
            required property bool isBot
            width: ListView.view.width
            height: 40
            highlighted: ListView.isCurrentItem && list.activeFocus
            // Presence is said, not only shown by colour.
            Accessible.name: label + ", " + i18n.t("presence." + (["online", "idle", "dnd"].indexOf(status) >= 0 ? status : "offline"))
                             + ", @" + username
            // The member card opens from here once profiles exist.
            onClicked: list.currentIndex = index
            background: Rectangle {
                color: row.highlighted || row.hovered ? Theme.surfaceRaised : "transparent"
                border.width: row.highlighted ? 2 : 0
                border.color: Theme.focusRing
                radius: 6
            }
            contentItem: RowLayout {
                spacing: 10
                Item {
                    Layout.preferredWidth: 26
                    Layout.preferredHeight: 26
                    Rectangle {
                        anchors.fill: parent
                        radius: 13
                        color: Theme.surfaceRaised
                        opacity: row.status === "offline" ? 0.5 : 1
                        Label {
                            anchors.centerIn: parent
                            text: row.label.length > 0 ? i18n.upper(row.label.charAt(0)) : "?"
                            textFormat: Text.PlainText
                            color: Theme.text
                            font.pixelSize: 12
                        }
                    }
                    Rectangle {
                        width: 10
                        height: 10
                        radius: 5
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        color: Theme.presenceColor(row.status)
                        border.color: Theme.panel
                        border.width: 2
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: row.label
                    textFormat: Text.PlainText
                    color: row.nameColor.length > 0 ? row.nameColor : Theme.text
                    opacity: row.status === "offline" ? 0.6 : 1
                    font.pixelSize: 13
                    elide: Text.ElideRight
                }
                Label {
                    visible: row.isBot
                    text: "BOT"
                    color: Theme.accent
                    font.pixelSize: 10
                    font.weight: Font.Bold
                }
            }
        }
        footer: Item {
            width: ListView.view.width
            height: more.visible ? 52 : 0
            SecondaryButton {
                id: more
                objectName: "loadMoreMembers"
                anchors.centerIn: parent
                visible: column.members.canLoadMore || column.members.loading
                enabled: column.members.canLoadMore
                text: i18n.t("members.loadMore.fetch")
                onClicked: column.session.community.loader.loadMoreMembersOfActiveServer()
                // Reached by Tab at the end of a long list: bring it, and its ring, into view.
                onActiveFocusChanged: if (activeFocus) list.positionViewAtEnd()
            }
        }
    }
}
