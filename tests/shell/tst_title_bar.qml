import QtQuick
import QtTest
import Zephrin.Frame
import Zephrin.Ui

Item {
    id: scene
    width: 1000
    height: 200

    // Records what the title bar asks of the host.
    QtObject {
        id: fakeShell
        property var calls: []
        property bool maximized: false
        function window(command) {
            calls = calls.concat([command])
            return command === "is_maximized" ? maximized : null
        }
    }

    TitleBar {
        id: bar
        width: scene.width
        shell: fakeShell
        window: null
    }

    TestCase {
        name: "TitleBar"
        when: windowShown

        function init() { fakeShell.calls = [] }

        function dragCalls() {
            return fakeShell.calls.filter(c => c === "start_dragging").length
        }

        function test_aThreePixelMoveDoesNotDrag() {
            mousePress(bar, 200, 10)
            mouseMove(bar, 203, 10)
            mouseMove(bar, 203, 13)
            mouseRelease(bar, 203, 13)
            compare(dragCalls(), 0)
        }

        function test_aFourPixelMoveStartsOneDrag() {
            mousePress(bar, 200, 10)
            mouseMove(bar, 204, 10)
            mouseMove(bar, 230, 10)
            mouseRelease(bar, 230, 10)
            compare(dragCalls(), 1)
        }

        function test_theBrandAreaDragsToo() {
            mousePress(bar, 20, 18)
            mouseMove(bar, 20, 24)
            mouseRelease(bar, 20, 24)
            compare(dragCalls(), 1)
        }

        function test_releasingBeforeTheThresholdCancels() {
            mousePress(bar, 200, 10)
            mouseRelease(bar, 202, 10)
            mouseMove(bar, 220, 10)
            compare(dragCalls(), 0)
        }

        function test_doubleClickTogglesMaximise() {
            mouseDoubleClickSequence(bar, 300, 10)
            compare(fakeShell.calls.filter(c => c === "toggle_maximize").length, 1)
        }

        function test_theMaximisedStateIsReadAgainAfterAResize() {
            fakeShell.maximized = true
            bar.refreshMaximized()
            compare(bar.maximized, true)
            fakeShell.maximized = false
            bar.refreshMaximized()
            compare(bar.maximized, false)
        }

        function test_buttonsCallTheirWindowOperations() {
            const buttons = [["minimizeButton", "minimize"], ["maximizeButton", "toggle_maximize"], ["closeButton", "close"]]
            for (const [name, command] of buttons) {
                fakeShell.calls = []
                const button = findChild(bar, name)
                verify(button, name)
                mouseClick(button)
                verify(fakeShell.calls.indexOf(command) >= 0, name)
                verify(button.Accessible.name.length > 0)
            }
        }
    }
}
