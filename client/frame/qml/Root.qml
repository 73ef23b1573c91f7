import QtQuick
import QtQuick.Controls.Basic
import Zephrin.Frame

// The application root: the title bar over the current session's screens. The screens are
// rebuilt whenever the session is (a reload or a sign-out).
Rectangle {
    id: root
    required property QtObject app
    required property Window window

    color: Theme.background

    TitleBar {
        id: titleBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        shell: root.app.shell
        window: root.window
    }

    Loader {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        active: root.app.session !== null
        sourceComponent: WaitingState {
            version: root.app.version
        }
    }
}
