import QtQuick
import QtQuick.Controls.Basic
import Zephrin.Ui

// One of the user's messages being edited in place: Enter saves, Shift+Enter breaks the line,
// Escape puts the stored text back; "@" suggestions work as in the composer.
Column {
    id: inline
    required property QtObject editing
    readonly property QtObject editor: editing.editor
    property bool syncing: false

    objectName: "inlineEditor"
    spacing: 4

    Component.onCompleted: {
        syncing = true;
        area.text = editor.value;
        area.cursorPosition = area.length;
        syncing = false;
        area.forceActiveFocus();
    }
    Connections {
        target: inline.editor
        function onTextReplaced(text, caret) {
            inline.syncing = true;
            area.text = text;
            area.cursorPosition = Math.min(caret, area.length);
            inline.syncing = false;
        }
    }

    Rectangle {
        width: parent.width
        height: area.implicitHeight + 12
        radius: 8
        color: Theme.surface
        border.color: area.activeFocus ? Theme.accent : Theme.border
        TextArea {
            id: area
            objectName: "inlineEditorInput"
            x: 6
            y: 6
            width: parent.width - 12
            enabled: !inline.editing.busy
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            color: Theme.text
            font.pixelSize: 14
            background: null
            Accessible.name: i18n.t("chat.action.edit")
            Accessible.description: i18n.t("chat.editHint")
            onTextChanged: if (!inline.syncing) inline.editor.textEdited(text, cursorPosition)
            onCursorPositionChanged: if (!inline.syncing) inline.editor.caretMoved(cursorPosition)
            Keys.onPressed: event => {
                if (inline.editing.keyPressed(event.key, event.modifiers))
                    event.accepted = true;
            }
        }
    }
    Label {
        text: i18n.t("chat.editHint")
        textFormat: Text.PlainText
        color: Theme.textMuted
        font.pixelSize: 11
    }
}
