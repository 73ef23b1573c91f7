import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zephrin.Ui

// The notification centre over the window, above its launcher: newest first, unread marked.
// Escape, a click outside or the close button closes it; Up and Down move through the entries
// and Enter opens one.
ModalLayer {
    id: overlay
    required property QtObject notifications
    readonly property QtObject center: notifications.center

    objectName: "notificationCenter"
    open: notifications.centerOpen
    name: i18n.t("notifications.center.aria")
    initialFocus: entries.count > 0 ? entries : closeButton
    onCloseRequested: notifications.closeCenter()
    onOpenChanged: {
        if (open)
            entries.currentIndex = 0
    }

    Rectangle {
        id: panel
        objectName: "notificationPanel"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.leftMargin: 12
        anchors.bottomMargin: Theme.bottomRailHeight + 8
        width: Math.min(parent.width - 24, 440)
        height: Math.min(parent.height - Theme.bottomRailHeight - 32, 560)
        radius: 12
        color: Theme.surface
        border.color: Theme.border
        MouseArea { anchors.fill: parent }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 14
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Label {
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    text: i18n.t("notifications.center.title")
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                }
                Label {
                    objectName: "notificationUnreadChip"
                    visible: overlay.center.unreadCount > 0
                    text: i18n.t("notifications.center.unreadCount",
                                 { count: i18n.formatNumber(overlay.center.unreadCount) })
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    leftPadding: 8
                    rightPadding: 8
                    topPadding: 2
                    bottomPadding: 2
                    background: Rectangle { radius: 9; color: Theme.accent }
                }
                Item { Layout.fillWidth: true }
                SecondaryButton {
                    objectName: "notificationMarkAll"
                    text: i18n.t("notifications.center.markAllRead")
                    enabled: entries.count > 0 && overlay.center.unreadCount > 0
                    onClicked: overlay.notifications.markAllRead()
                }
                ToolButton {
                    id: closeButton
                    objectName: "notificationClose"
                    implicitWidth: 32
                    implicitHeight: 32
                    text: "✕"
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: i18n.t("notifications.center.closeAria")
                    ToolTip.visible: hovered
                    ToolTip.text: Accessible.name
                    ToolTip.delay: 500
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: overlay.notifications.closeCenter()
                    contentItem: Text {
                        text: closeButton.text
                        color: Theme.textMuted
                        font.pixelSize: 14
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        radius: 6
                        color: closeButton.hovered ? Theme.surfaceRaised : "transparent"
                        border.width: closeButton.visualFocus ? 2 : 0
                        border.color: Theme.focusRing
                    }
                }
            }
            Label {
                Layout.fillWidth: true
                text: overlay.center.unreadCount > 0 ? i18n.t("notifications.center.subtitleUnread")
                                                     : i18n.t("notifications.center.subtitleEmpty")
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: Theme.textMuted
                font.pixelSize: 13
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: Theme.border
            }

            ListView {
                id: entries
                objectName: "notificationEntries"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: count > 0
                clip: true
                spacing: 4
                model: overlay.notifications.list
                activeFocusOnTab: true
                keyNavigationEnabled: true
                highlightMoveDuration: 0
                boundsBehavior: Flickable.StopAtBounds
                Accessible.role: Accessible.List
                Accessible.name: i18n.t("notifications.center.aria")
                ScrollBar.vertical: ScrollBar {}
                delegate: NotificationEntry {
                    width: ListView.view.width
                    current: ListView.isCurrentItem && entries.activeFocus
                    onActivated: overlay.notifications.openEntry(notificationId)
                }
                Keys.onReturnPressed: openCurrent()
                Keys.onEnterPressed: openCurrent()
                Keys.onSpacePressed: openCurrent()
                function openCurrent() {
                    if (currentItem)
                        overlay.notifications.openEntry(currentItem.notificationId)
                }
            }
            EmptyState {
                objectName: "notificationEmpty"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: entries.count === 0
                mark: "🔔"
                title: i18n.t("notifications.center.emptyTitle")
                body: i18n.t("notifications.center.emptyBody")
            }
        }
    }
}
