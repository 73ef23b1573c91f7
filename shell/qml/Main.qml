import QtQuick
import QtQuick.Window
import Zephrin.Frame
import Zephrin.Ui

// The single window `main`, drawn without the platform's title bar. The host shows it once
// set-up is done (unless launched hidden).
Window {
    id: mainWindow
    required property QtObject app

    objectName: "main"
    title: "Zephrin"
    width: 1280
    height: 800
    minimumWidth: 900
    minimumHeight: 600
    flags: Qt.Window | Qt.FramelessWindowHint
    visible: false
    color: Theme.background

    Root {
        anchors.fill: parent
        app: mainWindow.app
        window: mainWindow
    }

    ResizeHandles {
        window: mainWindow
    }
}
