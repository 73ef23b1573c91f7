import QtQuick

// The access URL of one stored attachment, asked for while `active`; the attachment's own URL
// when the service will not give one. Answers for an earlier attachment (a reused row) are
// ignored.
Item {
    id: resolver
    required property QtObject access
    property string channelId
    property string messageId
    property string attachmentId
    property string fallback
    property bool active: true
    property url url: ""
    // The URL is final: an access URL, or the fallback after a refusal.
    property bool settled: false
    // The attachment the last question was about.
    property string asked

    visible: false
    // A reused row gets its ids one by one: ask once they have all arrived.
    onChannelIdChanged: Qt.callLater(refresh)
    onMessageIdChanged: Qt.callLater(refresh)
    onAttachmentIdChanged: Qt.callLater(refresh)
    onActiveChanged: Qt.callLater(refresh)
    Component.onCompleted: Qt.callLater(refresh)

    function refresh() {
        url = "";
        settled = false;
        asked = attachmentId;
        if (!active || attachmentId.length === 0)
            return;
        const known = access.accessUrl(channelId, messageId, attachmentId);
        if (known.toString().length > 0) {
            url = known;
            settled = true;
        }
    }

    Connections {
        target: resolver.access
        function onAccessUrlReady(attachmentId, url) {
            if (!resolver.active || attachmentId !== resolver.asked || resolver.settled)
                return;
            resolver.url = url.toString().length > 0 ? url : resolver.fallback;
            resolver.settled = true;
        }
    }
}
