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
    // Links ask before they leave; whoever shows the timeline answers the request.
    property bool linksActive: false
    signal linkActivated(string url)
    readonly property int topThreshold: 100
    readonly property int bottomThreshold: 120
    // Kept from the last scroll, so a message that grows the list can tell where the user was.
    property bool atBottom: true
    // The row at the top of the view and its distance from the top, kept across a page landing
    // above it.
    property var prependAnchor: null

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
        if (list.count > 0 && list.contentY - list.originY < view.topThreshold && list.contentHeight > list.height)
            view.timeline.loadOlder();
        updateBottom();
    }

    // Only the bottom state: rows changed their heights, nobody scrolled.
    function updateBottom() {
        view.atBottom = list.count === 0 ? !view.timeline.loading : distanceFromBottom() < view.bottomThreshold;
        view.timeline.reportViewport(view.atBottom);
    }

    // Positions are set at once, not animated: an animation still running would pull the view
    // back from wherever the user or a landing page moved it.
    function scrollToEnd() {
        recentre.stop();
        holdAnchor.stop();
        list.positionViewAtEnd();
    }

    // Runs when the list has taken the page in (its count changed), whichever of the list and
    // this view heard of the new rows first.
    // Rows made for the page take their final heights over the next frames and the list lays
    // out from the row at its top edge, so the anchor is put back for a few frames; the user's
    // own scrolling ends that.
    function restorePrependAnchor() {
        const anchor = view.prependAnchor;
        if (!anchor || anchor.index >= list.count)
            return;
        view.prependAnchor = null;
        holdAnchor.anchor = anchor;
        holdAnchor.left = 10;
        holdAnchor.place();
        holdAnchor.restart();
    }

    Timer {
        id: holdAnchor
        property var anchor: null
        property int left: 0
        interval: 16
        repeat: true
        function place() {
            if (!anchor || anchor.index >= list.count)
                return;
            list.forceLayout();
            list.positionViewAtIndex(anchor.index, ListView.Beginning);
            list.contentY -= anchor.offset;
        }
        onTriggered: {
            place();
            if (--left <= 0) {
                anchor = null;
                stop();
            }
        }
    }

    // Decided when it runs, not when it was asked for: the user may have scrolled away since.
    function followEnd() {
        if (view.atBottom && !list.moving && view.store.highlightedMessageId === "" && !view.store.jumpLoading)
            view.scrollToEnd();
    }

    // Rows around the target take their final heights over the next frames, so the centring is
    // repeated briefly; the user's own scrolling ends it.
    function scrollToCentre(row) {
        list.positionViewAtIndex(row, ListView.Center);
        recentre.row = row;
        recentre.left = 10;
        recentre.restart();
    }

    Timer {
        id: recentre
        property int row: -1
        property int left: 0
        interval: 16
        repeat: true
        onTriggered: {
            if (row >= 0 && row < list.count)
                list.positionViewAtIndex(row, ListView.Center);
            if (--left <= 0)
                stop();
        }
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
        cacheBuffer: 800
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false
        // No current item: the view would otherwise scroll after the one it follows whenever a
        // page lands above it.
        currentIndex: -1
        highlightFollowsCurrentItem: false
        activeFocusOnTab: true
        Accessible.role: Accessible.List
        Accessible.name: i18n.t("chat.timeline.label")

        header: Item { width: 1; height: 16 }
        footer: Item { width: 1; height: 12 }

        delegate: MessageRow {
            width: ListView.view.width
            highlighted: messageId === view.store.highlightedMessageId
            channelId: view.channelId
            access: view.messaging.attachments
            editing: view.messaging.editing
            linksActive: view.linksActive
            onLinkRequested: url => view.linkActivated(url)
        }

        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        onContentYChanged: view.checkScroll()
        onMovementStarted: {
            recentre.stop();
            holdAnchor.stop();
        }
        onHeightChanged: Qt.callLater(view.checkScroll)
        // A row that reaches its final height after it was added (its text laid out) pushes the
        // end down: whoever was at the bottom stays there.
        onContentHeightChanged: {
            // Rows of a page that landed above settle their heights: keep the row in view still.
            if (holdAnchor.running)
                holdAnchor.place();
            Qt.callLater(view.followEnd);
            // The end may have come into view (or gone) without the view moving.
            Qt.callLater(view.updateBottom);
        }
        onOriginYChanged: Qt.callLater(view.updateBottom)
        // A message at the end while the user reads the newest: follow it.
        onCountChanged: {
            view.restorePrependAnchor();
            Qt.callLater(view.followEnd);
            Qt.callLater(view.checkScroll);
        }

        Connections {
            target: list.model
            // A new channel or a reloaded list opens at its newest message, unless a jump
            // centres its target instead.
            function onRowsAboutToBeInserted(parent, first, last) {
                view.prependAnchor = null;
                if (first !== 0 || list.count === 0)
                    return;
                // The first row whose top is in view, so rows above it that change height do not
                // move it; not the first row of the list, which may lose its header to the page.
                for (let y = list.contentY; y < list.contentY + list.height; y += 8) {
                    const index = list.indexAt(list.width / 2, y);
                    const item = index >= 1 ? list.itemAtIndex(index) : null;
                    if (item && item.y >= list.contentY) {
                        view.prependAnchor = { index: index, offset: item.y - list.contentY };
                        return;
                    }
                }
            }
            function onRowsInserted(parent, first, last) {
                if (view.prependAnchor && first === 0)
                    view.prependAnchor.index += last + 1;
                else
                    view.prependAnchor = null;
            }
            function onModelReset() {
                recentre.stop();
                holdAnchor.stop();
                if (view.store.highlightedMessageId === "" && !view.store.jumpLoading) {
                    view.atBottom = true;
                    Qt.callLater(view.scrollToEnd);
                }
                Qt.callLater(view.checkScroll);
            }
        }

        Keys.onPressed: event => {
            recentre.stop();
            holdAnchor.stop();
            if (event.key === Qt.Key_PageUp) {
                list.contentY = Math.max(list.originY, list.contentY - list.height * 0.9);
            } else if (event.key === Qt.Key_PageDown) {
                list.contentY = Math.min(list.originY + list.contentHeight - list.height, list.contentY + list.height * 0.9);
            } else if (event.key === Qt.Key_End) {
                view.scrollToEnd();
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

    // Older history: offered near the top while there is more, a chip while it loads.
    Item {
        anchors.top: parent.top
        anchors.topMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        width: loadMore.visible ? loadMore.width : loadingChip.width
        height: loadMore.visible ? loadMore.height : loadingChip.height
        visible: view.timeline.hasMore && list.count > 0 && list.contentY - list.originY < list.height

        SecondaryButton {
            id: loadMore
            objectName: "loadMoreButton"
            visible: !view.timeline.loading
            text: i18n.t("common.loadMore")
            onClicked: view.timeline.loadOlder()
        }
        Label {
            id: loadingChip
            objectName: "loadingChip"
            visible: view.timeline.loading
            text: i18n.t("common.loading")
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.pixelSize: 12
            padding: 6
            background: Rectangle { radius: 10; color: Theme.surfaceRaised }
        }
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
