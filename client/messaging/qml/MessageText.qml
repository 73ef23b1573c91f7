import QtQuick
import Zephrin.Ui
import Zephrin.Messaging

// A message's text: selectable, never markup, with mention pills and links.
TextEdit {
    id: text
    property var segments: []
    // Links answer clicks only once something confirms and opens them.
    property bool linksActive: false
    signal linkRequested(string url)

    objectName: "messageText"

    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    textFormat: TextEdit.PlainText
    color: Theme.text
    selectionColor: Theme.accent
    font.pixelSize: 14
    font.family: Theme.fontFamily
    activeFocusOnPress: false
    onLinkActivated: link => text.linkRequested(link)

    MessageTextFormatter {
        document: text.textDocument
        segments: text.segments
        textColor: Theme.text
        linkColor: Theme.link
        mentionColor: Theme.link
        mentionBackground: Theme.accent
        linksActive: text.linksActive
    }

    HoverHandler {
        enabled: text.linksActive
        cursorShape: text.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
}
