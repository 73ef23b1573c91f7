import QtQuick
import QtQuick.Controls.Basic
import Zephrin.Frame
import Zephrin.Ui

// The window's own title bar: brand and empty area drag the window, a double click toggles
// maximise, and the three window buttons sit on the right.
Rectangle {
    id: bar
    required property QtObject shell
    required property Window window

    property bool maximized: false

    height: Theme.titleBarHeight
    color: Theme.titleBar

    function refreshMaximized() {
        bar.maximized = bar.shell ? bar.shell.window("is_maximized") === true : false
    }

    Component.onCompleted: refreshMaximized()
    Connections {
        target: bar.window
        function onWidthChanged() { bar.refreshMaximized() }
        function onHeightChanged() { bar.refreshMaximized() }
    }

    TitleBarDrag { id: drag }

    MouseArea {
        id: dragArea
        anchors.left: parent.left
        anchors.right: buttons.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        acceptedButtons: Qt.LeftButton
        hoverEnabled: true

        onPressed: (mouse) => drag.press(mouse.x, mouse.y)
        onPositionChanged: (mouse) => {
            if (pressed && drag.move(mouse.x, mouse.y))
                bar.shell.window("start_dragging")
        }
        onReleased: drag.cancel()
        onExited: drag.cancel()
        onDoubleClicked: {
            drag.cancel()
            bar.shell.window("toggle_maximize")
        }
    }

    Row {
        id: brand
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Image {
            source: "qrc:/zephrin/icons/zephrin.svg"
            sourceSize: Qt.size(18, 18)
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
        }
        Text {
            text: "Zephrin"
            color: Theme.text
            font.pixelSize: 13
            font.weight: Font.DemiBold
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        TitleBarButton {
            objectName: "minimizeButton"
            label: "Küçült"
            glyph: "\u2013"
            onClicked: bar.shell.window("minimize")
        }
        TitleBarButton {
            objectName: "maximizeButton"
            label: bar.maximized ? "Eski boyuta getir" : "Büyüt"
            glyph: bar.maximized ? "\u2750" : "\u25a1"
            onClicked: bar.shell.window("toggle_maximize")
        }
        TitleBarButton {
            objectName: "closeButton"
            label: "Kapat"
            glyph: "\u2715"
            destructive: true
            onClicked: bar.shell.window("close")
        }
    }
}
