import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zephrin.Ui

// The active server's categories and channels; a click opens a channel, the secondary button
// (or the menu key) opens its menu.
Rectangle {
    id: column
    required property QtObject session
    readonly property QtObject community: session.community.store

    objectName: "channelColumn"
    color: Theme.panel

    function serverName() {
        const row = column.session.community.serverList.indexOfKey(column.community.activeServerId)
        return row >= 0 ? column.session.community.serverList.get(row, "name") : ""
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Label {
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            leftPadding: 16
            rightPadding: 16
            verticalAlignment: Text.AlignVCenter
            text: column.session.community.serverList.count >= 0 ? column.serverName() : ""
            textFormat: Text.PlainText
            color: Theme.text
            font.pixelSize: 15
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.border
        }
        ListView {
            id: list
            objectName: "channelListView"
            Layout.fillWidth: true
            Layout.fillHeight: true
            topMargin: 8
            clip: true
            model: column.session.community.channelList
            activeFocusOnTab: true
            keyNavigationEnabled: true
            Accessible.role: Accessible.List
            Accessible.name: i18n.t("channelSidebar.listAria")

            delegate: ItemDelegate {
                id: row
                required property int index
                required property string kind
                required property string itemId
                required property string name
                required property string channelType
                required property int depth
                readonly property bool isChannel: kind === "channel"
                readonly property bool selected: isChannel && itemId === column.community.activeChannelId
                // Unread styling for a text channel with unread messages that is not on screen.
                readonly property bool unread: {
                    column.session.community.unread.totalCount // read again whenever any count changes
                    return isChannel && channelType === "text" && !selected
                           && column.session.community.unread.count(itemId) > 0
                }
                // Unread mentions, "99+" above 99.
                readonly property string tagBadge: {
                    column.session.notifications.center.tagCountRevision // read again on each change
                    return isChannel ? column.session.notifications.center.channelTagBadge(itemId) : ""
                }
                // People in a voice channel.
                readonly property int occupants: {
                    if (!isChannel || channelType !== "voice")
                        return 0
                    column.session.voice.store.rosterRevision // read again whenever a roster changes
                    return column.session.voice.store.channelParticipantCount(itemId)
                }
                width: ListView.view.width
                height: isChannel ? 34 : 30
                enabled: isChannel
                leftPadding: 12 + depth * 8
                focusPolicy: Qt.NoFocus
                // A category title is read as a heading (below): the delegate itself, whose role
                // the list fixes as a list item, stays silent for it.
                Accessible.ignored: !isChannel
                Accessible.name: name
                Accessible.description: tagBadge
                Accessible.selectable: isChannel
                Accessible.selected: selected
                onClicked: column.session.frame.navigation.selectChannel(itemId)
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    enabled: row.isChannel && row.channelType === "text"
                    onTapped: (point) => channelMenu.openFor(row.itemId, row.name, row, point.position.x, point.position.y)
                }

                background: Rectangle {
                    radius: 6
                    anchors.fill: parent
                    anchors.leftMargin: 6
                    anchors.rightMargin: 6
                    color: row.selected ? Theme.surfaceRaised
                                        : (row.hovered && row.isChannel ? Qt.lighter(Theme.panel, 1.4) : "transparent")
                    border.width: list.activeFocus && row.ListView.isCurrentItem ? 2 : 0
                    border.color: Theme.focusRing
                }
                Item {
                    anchors.fill: parent
                    visible: !row.isChannel
                    Accessible.role: Accessible.Heading
                    Accessible.name: row.name
                }
                contentItem: RowLayout {
                    spacing: 8
                    Label {
                        visible: row.isChannel
                        Layout.preferredWidth: 16
                        horizontalAlignment: Text.AlignHCenter
                        text: row.channelType === "voice" ? "◉" : "#"
                        color: Theme.textMuted
                        font.pixelSize: 14
                    }
                    Label {
                        Layout.fillWidth: true
                        text: row.isChannel ? row.name : i18n.upper(row.name)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: row.isChannel ? (row.selected || row.unread ? Theme.text : Theme.textMuted)
                                             : Theme.textMuted
                        font.pixelSize: row.isChannel ? 14 : 11
                        font.weight: row.isChannel ? (row.unread ? Font.DemiBold : Font.Normal) : Font.Bold
                    }
                    Rectangle {
                        visible: row.unread
                        Layout.preferredWidth: 8
                        Layout.preferredHeight: 8
                        radius: 4
                        color: Theme.text
                    }
                    Label {
                        objectName: "tagBadge"
                        visible: row.tagBadge.length > 0
                        text: row.tagBadge
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 10
                        font.weight: Font.Bold
                        horizontalAlignment: Text.AlignHCenter
                        leftPadding: 5
                        rightPadding: 5
                        topPadding: 1
                        bottomPadding: 1
                        Layout.minimumWidth: 18
                        background: Rectangle { radius: 8; color: Theme.danger }
                    }
                    Label {
                        visible: row.occupants > 0
                        text: row.occupants
                        color: Theme.textMuted
                        font.pixelSize: 12
                    }
                }
            }
            // When the main page has started, and after a jump from the quick switcher, keyboard
            // users land on the open channel.
            function focusOpenChannel() {
                const row = column.session.community.channelList.indexOfKey("channel:" + column.community.activeChannelId)
                if (row >= 0)
                    list.currentIndex = row
                list.forceActiveFocus(Qt.OtherFocusReason)
            }
            Connections {
                target: column.session.community.loader
                function onMainPageStartingChanged() {
                    if (!column.session.community.loader.mainPageStarting)
                        list.focusOpenChannel()
                }
            }
            Connections {
                target: column.session.frame.quickSwitcher
                function onJumped() { list.focusOpenChannel() }
            }
            Keys.onMenuPressed: openCurrentMenu()
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)) {
                    openCurrentMenu()
                    event.accepted = true
                }
            }
            function openCurrentMenu() {
                if (currentItem && currentItem.isChannel && currentItem.channelType === "text")
                    channelMenu.openFor(currentItem.itemId, currentItem.name, currentItem, 24, currentItem.height)
            }
            Keys.onReturnPressed: activateCurrent()
            Keys.onEnterPressed: activateCurrent()
            Keys.onSpacePressed: activateCurrent()
            function activateCurrent() {
                if (currentItem && currentItem.isChannel)
                    column.session.frame.navigation.selectChannel(currentItem.itemId)
            }
        }
    }

    ChannelMenu {
        id: channelMenu
        preferences: column.session.notifications.preferences
    }
}
