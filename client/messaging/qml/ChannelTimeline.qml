import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zephrin.Ui

// The open text channel's history: newest at the bottom, older pages loading at the top, the
// "New" divider, jumps centred and highlighted, and the read position kept up to date.
FocusScope {
    id: view
    required property QtObject messaging
    required property string channelId
    readonly property QtObject timeline: messaging.timeline
    readonly property QtObject store: messaging.channelMessages
    readonly property int topThreshold: 100
    readonly property int bottomThreshold: 120
    // Kept from the last scroll, so a message that grows the list can tell where the user was.
    property bool atBottom: true

    objectName: "channelTimeline"

    Binding {
        target: view.timeline
        property: "channelId"
        value: view.visible ? view.channelId : ""
    }
    Binding {
        target: view.timeline
        property: "windowInFront"
        value: view.Window.active && view.Window.window.visibility !== Window.Minimized
    }
    Component.onDestruction: timeline.channelId = ""

    function distanceFromBottom() {
        return list.originY + list.contentHeight - list.contentY - list.height;
    }

    // The bottom state after a scroll or a change; near the top the next older page.
    function checkScroll() {
        if (list.count === 0) {
            view.atBottom = !view.timeline.loading;
        } else {
            view.atBottom = distanceFromBottom() < view.bottomThreshold;
            if (list.contentY - list.originY < view.topThreshold && list.contentHeight > list.height)
                view.timeline.loadOlder();
        }
        view.timeline.reportViewport(view.atBottom);
    }

    function scrollToEnd(animated) {
        if (!animated) {
            list.positionViewAtEnd();
            return;
        }
        const from = list.contentY;
        list.positionViewAtEnd();
        const to = list.contentY;
        list.contentY = from;
        scrollAnimation.to = to;
        scrollAnimation.restart();
    }

    function scrollToCentre(row) {
        const from = list.contentY;
        list.positionViewAtIndex(row, ListView.Center);
        const to = list.contentY;
        list.contentY = from;
        scrollAnimation.to = to;
        scrollAnimation.restart();
    }

    Connections {
        target: view.timeline
        function onHighlightRequested(row) { view.scrollToCentre(row); }
    }

    ListView {
        id: list
        objectName: "messageList"
        anchors.fill: parent
        model: view.timeline.model
        focus: true
        clip: true
        reuseItems: true
        cacheBuffer: 800
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false
        activeFocusOnTab: true
        Accessible.role: Accessible.List
        Accessible.name: i18n.t("chat.timeline.label")

        NumberAnimation {
            id: scrollAnimation
            target: list
            property: "contentY"
            duration: 180
            easing.type: Easing.OutCubic
        }

        header: Item {
            width: ListView.view.width
            height: view.timeline.hasMore ? 52 : 16
            SecondaryButton {
                objectName: "loadMoreButton"
                anchors.centerIn: parent
                visible: view.timeline.hasMore && !view.timeline.loading
                text: i18n.t("common.loadMore")
                onClicked: view.timeline.loadOlder()
            }
            Label {
                objectName: "loadingChip"
                anchors.centerIn: parent
                visible: view.timeline.hasMore && view.timeline.loading
                text: i18n.t("common.loading")
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.pixelSize: 12
                padding: 6
                background: Rectangle { radius: 10; color: Theme.surfaceRaised }
            }
        }
        footer: Item { width: 1; height: 12 }

        delegate: MessageRow {
            width: ListView.view.width
            highlighted: messageId === view.store.highlightedMessageId
        }

        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        onContentYChanged: view.checkScroll()
        onHeightChanged: Qt.callLater(view.checkScroll)
        onCountChanged: {
            // A message at the end while the user reads the newest: follow it.
            if (view.atBottom && view.store.highlightedMessageId === "" && !view.store.jumpLoading)
                Qt.callLater(view.scrollToEnd, true);
            Qt.callLater(view.checkScroll);
        }

        Connections {
            target: list.model
            // A new channel or a reloaded list opens at its newest message, unless a jump
            // centres its target instead.
            function onModelReset() {
                if (view.store.highlightedMessageId === "" && !view.store.jumpLoading) {
                    view.atBottom = true;
                    Qt.callLater(view.scrollToEnd, false);
                }
                Qt.callLater(view.checkScroll);
            }
        }

        Keys.onPressed: event => {
            if (event.key === Qt.Key_PageUp) {
                list.contentY = Math.max(list.originY, list.contentY - list.height * 0.9);
            } else if (event.key === Qt.Key_PageDown) {
                list.contentY = Math.min(list.originY + list.contentHeight - list.height, list.contentY + list.height * 0.9);
            } else if (event.key === Qt.Key_End) {
                view.scrollToEnd(false);
            } else {
                return;
            }
            event.accepted = true;
        }
    }

    EmptyState {
        objectName: "timelineEmpty"
        anchors.fill: parent
        visible: list.count === 0 && !view.timeline.loading
        mark: "#"
        kicker: i18n.t("chat.empty.kicker")
        title: i18n.t("chat.empty.title")
        body: i18n.t("chat.empty.body")
    }

    PrimaryButton {
        objectName: "jumpToPresentButton"
        visible: !view.timeline.reachesPresent
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        text: i18n.t("chat.jumpToPresent")
        onClicked: view.timeline.jumpToPresent()
    }
}
