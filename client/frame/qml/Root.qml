import QtQuick
import QtQuick.Controls.Basic
import Zephrin.Frame
import Zephrin.Links
import Zephrin.Messaging
import Zephrin.Notifications
import Zephrin.Ui
import Zephrin.Hub
import Zephrin.Account

// The application root, top to bottom: the title bar, the connection banner while signed in,
// the stage (update screen, then the main page or the sign-in page), and above everything the
// quick switcher and the toasts. The stage is rebuilt whenever the session is (a reload).
Rectangle {
    id: root
    required property QtObject app
    required property Window window
    readonly property QtObject session: app.session
    readonly property bool signedIn: session !== null && session.account.auth.isAuthenticated
    // The start-up update check sets this while it runs once the updater exists; until then the
    // check completes at once.
    property string updatePhase: "idle"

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
                                       : (root.updatePhase !== "idle" ? updateScreen
                                                                      : (root.signedIn ? mainPage : signIn))
    }

    // Floats over the signed-in screens while the live connection is down or coming back.
    ConnectionBanner {
        objectName: "connectionBanner"
        anchors.top: titleBar.bottom
        anchors.topMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, parent.width - 32)
        z: 10
        store: root.signedIn && root.session ? root.session.connection : null
        hub: root.session ? root.session.hub : null
    }

    Component {
        id: waiting
        WaitingState { version: root.app.version }
    }
    // The updater's own screen replaces this once it exists.
    Component {
        id: updateScreen
        WaitingState { version: root.app.version }
    }
    Component {
        id: signIn
        SignInPage {
            session: root.session
            version: root.app.version
        }
    }
    Component {
        id: mainPage
        MainPage {
            session: root.session
            window: root.window
        }
    }

    Loader {
        anchors.fill: content
        active: root.signedIn
        sourceComponent: ExternalLinkDialog { links: root.session.links }
    }

    Loader {
        anchors.fill: content
        active: root.signedIn
        sourceComponent: ImagePreviewDialog { access: root.session.messaging.attachments }
    }

    Loader {
        anchors.fill: content
        active: root.signedIn
        sourceComponent: NotificationCenter { notifications: root.session.notifications }
    }

    Loader {
        anchors.fill: content
        active: root.signedIn
        sourceComponent: QuickSwitcher { switcher: root.session.frame.quickSwitcher }
    }

    Shortcut {
        // Qt reads Ctrl as Cmd on macOS; Meta is the Control key there.
        sequences: Qt.platform.os === "osx" ? ["Ctrl+K", "Meta+K"] : ["Ctrl+K"]
        context: Qt.ApplicationShortcut
        enabled: root.signedIn
        onActivated: root.session.frame.quickSwitcher.toggle()
    }
    Shortcut {
        sequence: "Escape"
        context: Qt.ApplicationShortcut
        enabled: root.signedIn && root.session.frame.quickSwitcher.open
        onActivated: root.session.frame.quickSwitcher.close()
    }

    ToastStack {
        objectName: "toastStack"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 16
        anchors.bottomMargin: Theme.bottomRailHeight + 16
        store: root.session ? root.session.frame.toasts : null
    }
}
