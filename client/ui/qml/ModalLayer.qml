import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Zephrin.Ui

// The layer under every overlay (dialogs, the quick switcher and each later one). While open it
// dims and blocks the page behind for the pointer, keeps Tab and Shift+Tab inside, closes on
// Escape from anywhere inside and on a press outside the content, is announced as a named
// dialog, and on closing gives focus back to the control that had it when it opened.
FocusScope {
    id: layer
    property bool open: false
    // The dialog's accessible name.
    property string name
    // Where focus goes on opening; the first focusable item inside when unset.
    property Item initialFocus: null
    // The overlay's content; the dimmed area around it closes the layer.
    default property alias content: contentLayer.data
    signal closeRequested()

    property Item opener: null
    property Item lastFocusInside: null

    anchors.fill: parent
    visible: open
    Accessible.role: Accessible.Dialog
    Accessible.name: layer.name
    Keys.onEscapePressed: layer.closeRequested()

    // On visibility rather than `open`, so the content can take focus when this runs.
    onVisibleChanged: {
        if (visible) {
            opener = Window.activeFocusItem
            if (initialFocus)
                initialFocus.forceActiveFocus()
            else
                focusEdge(true)
            return
        }
        const back = opener
        opener = null
        lastFocusInside = null
        if (back && back.visible && back.enabled)
            back.forceActiveFocus()
    }

    function holds(item) {
        for (let it = item; it; it = it.parent) {
            if (it === layer)
                return true
        }
        return false
    }
    // Popups (a select's list, a menu) live in the window's overlay but belong to the dialog.
    function inPopup(item) {
        for (let it = item; it; it = it.parent) {
            if (it === T.Overlay.overlay)
                return true
        }
        return false
    }
    function focusables() {
        const items = []
        let it = layer.nextItemInFocusChain(true)
        while (it && holds(it) && items.indexOf(it) < 0) {
            items.push(it)
            it = it.nextItemInFocusChain(true)
        }
        return items
    }
    function focusEdge(first) {
        const items = focusables()
        if (items.length === 0)
            layer.forceActiveFocus()
        else
            items[first ? 0 : items.length - 1].forceActiveFocus(first ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    // Tab from the last item (or Shift+Tab from the first) would leave: wrap around instead.
    Connections {
        target: layer.Window.window
        enabled: layer.open
        function onActiveFocusItemChanged() {
            const item = layer.Window.activeFocusItem
            if (!item || layer.holds(item) || layer.inPopup(item)) {
                if (item && layer.holds(item))
                    layer.lastFocusInside = item
                return
            }
            const items = layer.focusables()
            layer.focusEdge(items.length === 0 || layer.lastFocusInside === items[items.length - 1])
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.overlay
        MouseArea {
            objectName: layer.objectName.length > 0 ? layer.objectName + "Outside" : ""
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onClicked: layer.closeRequested()
            onWheel: (wheel) => wheel.accepted = true
        }
    }
    Item {
        id: contentLayer
        anchors.fill: parent
    }
}
