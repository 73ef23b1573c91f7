import QtQuick
import QtQuick.Controls.Basic
import Zephrin.Frame

// The toasts of the session, newest at the bottom; a click dismisses one.
Column {
    id: stack
    required property QtObject store
    spacing: 8

    Repeater {
        model: stack.store
        delegate: Rectangle {
            id: toast
            required property int toastId
            required property string kind
            required property string message
            width: 340
            height: text.implicitHeight + 24
            radius: 8
            color: Theme.surfaceRaised
            border.color: kind === "error" ? Theme.danger : (kind === "success" ? "#3fb27f" : Theme.border)
            border.width: 1
            Accessible.role: Accessible.AlertMessage
            Accessible.name: message

            Text {
                id: text
                anchors.fill: parent
                anchors.margins: 12
                text: toast.message
                textFormat: Text.PlainText
                color: Theme.text
                wrapMode: Text.WordWrap
                font.pixelSize: 13
            }
            TapHandler { onTapped: stack.store.dismiss(toast.toastId) }
        }
    }
}
