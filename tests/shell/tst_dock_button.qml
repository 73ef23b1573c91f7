import QtQuick
import QtTest
import Zephrin.Frame

Item {
    id: scene
    width: 200
    height: 100

    DockButton {
        id: broken
        label: "ZC"
        imageSource: "qrc:/zephrin/icons/no-such-icon.png"
    }
    DockButton {
        id: working
        x: 60
        label: "ZC"
        imageSource: "qrc:/zephrin/icons/zephrin.svg"
    }

    function child(button, name) {
        const children = button.contentItem.children
        for (let i = 0; i < children.length; ++i) {
            if (children[i].objectName === name)
                return children[i]
        }
        return null
    }

    TestCase {
        name: "DockButton"
        when: windowShown

        function test_anIconThatFailsToLoadFallsBackToTheInitials() {
            tryCompare(child(broken, "dockIcon"), "status", Image.Error)
            verify(!child(broken, "dockIcon").visible)
            verify(child(broken, "dockLabel").visible)
            compare(child(broken, "dockLabel").text, "ZC")
        }

        function test_aLoadedIconHidesTheInitials() {
            tryCompare(child(working, "dockIcon"), "status", Image.Ready)
            verify(child(working, "dockIcon").visible)
            verify(!child(working, "dockLabel").visible)
        }
    }
}
