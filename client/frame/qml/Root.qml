import QtQuick
import QtQuick.Controls.Basic
import Zephrin.Frame
import Zephrin.Net

// The application root: the title bar over the current session's screens. The screens are
// rebuilt whenever the session is (a reload).
Rectangle {
    id: root
    required property QtObject app
    required property Window window
    readonly property QtObject session: app.session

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
        objectName: "content"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        sourceComponent: !root.session ? waiting
                                       : (root.session.auth.isAuthenticated ? signedIn : signIn)
    }

    Component {
        id: waiting
        WaitingState { version: root.app.version }
    }
    Component {
        id: signIn
        SignInPage {
            session: root.session
            version: root.app.version
        }
    }
    // The main page takes this place once it is built.
    Component {
        id: signedIn
        WaitingState { version: root.app.version }
    }

    ToastStack {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        store: root.session ? root.session.toasts : null
        visible: root.session !== null
    }
}
