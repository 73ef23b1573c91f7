import QtQuick
import QtQuick.Controls.Basic
import Zephrin.Frame
import Zephrin.Ui

// The toasts of the session in the order they came, newest at the bottom; a click dismisses one.
Column {
    id: stack
    required property QtObject store
    spacing: 8
    visible: toasts.count > 0

    function iconText(kind) {
        return kind === "success" ? "OK" : (kind === "error" ? "!" : "i")
    }
    function kindColor(kind) {
        return kind === "error" ? Theme.danger : (kind === "success" ? Theme.success : Theme.accent)
    }

    Repeater {
        id: toasts
        model: stack.store
        delegate: Rectangle {
            id: toast
            required property int toastId
            required property string kind
            required property string message
            objectName: "toast"
            width: 340
            height: Math.max(44, text.implicitHeight + 24)
            radius: 8
            color: Theme.surfaceRaised
            border.color: stack.kindColor(kind)
            border.width: 1
            Accessible.role: Accessible.AlertMessage
            Accessible.name: message

            Rectangle {
                id: icon
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 26
                height: 22
                radius: 5
                color: stack.kindColor(toast.kind)
                Text {
                    anchors.centerIn: parent
                    text: stack.iconText(toast.kind)
                    color: "white"
                    font.pixelSize: 11
                    font.weight: Font.Bold
                }
            }
            Text {
                id: text
                anchors.left: icon.right
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 10
                anchors.rightMargin: 12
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
