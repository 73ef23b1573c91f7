import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zephrin.Ui

// A labelled choice among a few values in the house look. `options` is a list of
// {value, text}; `chosen` reports the user's choice, `value` shows the current one.
ColumnLayout {
    id: field
    property string label
    property var options: []
    property string value
    signal chosen(string value)

    spacing: 6

    FieldLabel {
        text: field.label
        Accessible.ignored: true
    }

    ComboBox {
        id: box
        objectName: field.objectName.length > 0 ? field.objectName + "Box" : ""
        Layout.fillWidth: true
        Layout.maximumWidth: 360
        implicitHeight: 40
        model: field.options
        textRole: "text"
        valueRole: "value"
        currentIndex: field.options.findIndex(option => option.value === field.value)
        font.pixelSize: 14
        Accessible.name: field.label
        onActivated: field.chosen(box.currentValue)

        contentItem: Text {
            leftPadding: 12
            rightPadding: box.indicator.width + 8
            text: box.displayText
            textFormat: Text.PlainText
            color: Theme.text
            font: box.font
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            radius: 6
            color: Theme.surface
            border.width: box.visualFocus ? 2 : 1
            border.color: box.visualFocus ? Theme.focusRing : Theme.border
        }
        delegate: ItemDelegate {
            required property var modelData
            required property int index
            width: box.width
            highlighted: box.highlightedIndex === index
            contentItem: Text {
                text: modelData.text
                textFormat: Text.PlainText
                color: Theme.text
                font: box.font
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle { color: highlighted ? Theme.surfaceRaised : Theme.surface }
        }
        popup.background: Rectangle {
            radius: 6
            color: Theme.surface
            border.color: Theme.border
        }
    }
}
