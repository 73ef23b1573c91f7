import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Zephrin.Ui

Item {
    id: scene
    width: 600
    height: 300

    InputField {
        id: field
        x: 20; y: 20
        width: 300
        text: "hello world"
    }
    Rectangle {
        id: plainArea
        x: 20; y: 120
        width: 300; height: 80
        color: "gray"
    }

    TestCase {
        name: "InputField"
        when: windowShown

        function test_rightClickOnATextFieldOffersTheEditMenu() {
            field.select(0, 5)
            mouseClick(field, 40, 20, Qt.RightButton)
            tryCompare(field.editMenu, "opened", true)
            verify(field.editMenu.itemAt(1).enabled) // copy, with a selection
            field.editMenu.close()
            tryCompare(field.editMenu, "opened", false)
        }

        function test_selectAllFromTheMenu() {
            field.deselect()
            const menu = field.editMenu
            menu.openAt(Qt.point(10, 10))
            tryCompare(menu, "opened", true)
            const item = menu.itemAt(4) // after the separator
            verify(item.enabled)
            item.triggered()
            compare(field.selectedText, "hello world")
            menu.close()
            tryCompare(menu, "opened", false)
        }

        function test_noMenuOutsideTextInputs() {
            mouseClick(plainArea, 10, 10, Qt.RightButton)
            compare(field.editMenu.opened, false)
        }
    }
}
