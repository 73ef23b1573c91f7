import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Zephrin.Ui
import Zephrin.Messaging

// The input under the timeline: who is typing, the reply bar, a failed send with Retry, the files
// to attach, and the text area with its add menu, "@" suggestions, emoji grid and send button. Enter sends, Shift+Enter breaks
// the line; while suggestions are open Up, Down, Enter, Tab and Escape belong to them.
FocusScope {
    id: view
    required property QtObject composer
    required property string channelId
    required property string channelName
    // Up in an empty composer edits the user's newest message here.
    property QtObject editing: null
    readonly property QtObject editor: composer.editor
    property bool syncing: false
    readonly property var emoji: ["😀", "😁", "😂", "🤣", "😅", "😊", "😍", "😘", "😎", "🤩", "😏", "🤔",
        "😴", "😭", "😡", "🥳", "🎉", "✨", "🔥", "💯", "👍", "👎", "🙏", "👏", "💖", "💙", "💚", "💜",
        "🤍", "💔", "👀", "🫡", "🤝", "✅", "❌", "⚡", "🌈", "☕", "🍯", "🎮", "🧠", "🚀", "🫶", "🤯",
        "😬", "😄", "😷", "🤖"]

    objectName: "composer"
    implicitHeight: column.implicitHeight

    Binding {
        target: view.composer
        property: "channelId"
        value: view.visible ? view.channelId : ""
    }

    Connections {
        target: view.editor
        function onTextReplaced(text, caret) {
            view.syncing = true;
            area.text = text;
            area.cursorPosition = Math.min(caret, area.length);
            view.syncing = false;
        }
    }
    Connections {
        target: view.composer
        function onFocusRequested() { area.forceActiveFocus(); }
    }
    Connections {
        target: view.editing
        function onClosed() { area.forceActiveFocus(); }
    }
    // Hidden or minimised, the window may not come back (a crash, a shutdown): drafts are written now.
    Connections {
        target: view.Window.window
        function onVisibilityChanged(visibility) {
            if (visibility === Window.Hidden || visibility === Window.Minimized)
                view.composer.saveDrafts();
        }
    }
    Component.onCompleted: {
        view.syncing = true;
        area.text = view.editor.value;
        view.syncing = false;
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 4

        Label {
            objectName: "typingLine"
            Layout.fillWidth: true
            Layout.leftMargin: 18
            visible: view.composer.typingText.length > 0
            text: "••• " + view.composer.typingText
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.pixelSize: 12
            elide: Text.ElideRight
        }

        Rectangle {
            objectName: "replyBar"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            visible: view.composer.replying
            implicitHeight: replyRow.implicitHeight + 12
            radius: 8
            color: Theme.surface
            RowLayout {
                id: replyRow
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 6
                spacing: 6
                Label {
                    text: i18n.t("chat.replying")
                    textFormat: Text.PlainText
                    color: Theme.textMuted
                    font.pixelSize: 12
                }
                Label {
                    text: view.composer.replyAuthor
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
                Label {
                    Layout.fillWidth: true
                    text: view.composer.replyPreview
                    textFormat: Text.PlainText
                    color: Theme.textMuted
                    font.pixelSize: 12
                    elide: Text.ElideRight
                }
                ComposerTool {
                    objectName: "clearReplyButton"
                    text: "×"
                    Accessible.name: i18n.t("chat.clearReply")
                    ToolTip.visible: hovered
                    ToolTip.text: i18n.t("chat.clearReply")
                    onClicked: view.composer.clearReply()
                }
            }
        }

        RowLayout {
            objectName: "sendFailure"
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 16
            visible: view.composer.failure.length > 0
            Label {
                Layout.fillWidth: true
                text: view.composer.failure
                textFormat: Text.PlainText
                color: Theme.danger
                font.pixelSize: 12
                wrapMode: Text.WordWrap
            }
            LinkButton {
                objectName: "retrySendButton"
                text: i18n.t("common.retry")
                onClicked: view.composer.send()
            }
        }

        // The command the draft addresses: its bot, how to write it and what it does.
        Rectangle {
            objectName: "commandBar"
            readonly property var command: view.composer.commands.resolved
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            visible: command.id !== undefined
            implicitHeight: commandColumn.implicitHeight + 14
            radius: 8
            color: Theme.surface
            border.color: Theme.border
            Accessible.role: Accessible.StaticText
            Accessible.name: visible ? command.botDisplayName + ", " + command.syntax + ", " + command.description : ""
            Column {
                id: commandColumn
                x: 12
                y: 7
                width: parent.width - 24
                spacing: 2
                Row {
                    spacing: 8
                    Label {
                        text: parent.parent.parent.command.botDisplayName || ""
                        textFormat: Text.PlainText
                        color: Theme.accent
                        font.pixelSize: 12
                        font.weight: Font.Bold
                    }
                    Label {
                        text: parent.parent.parent.command.syntax || ""
                        textFormat: Text.PlainText
                        color: Theme.text
                        font.pixelSize: 12
                        font.family: "monospace"
                    }
                }
                Label {
                    width: parent.width
                    text: parent.parent.command.description || ""
                    textFormat: Text.PlainText
                    color: Theme.textMuted
                    font.pixelSize: 12
                    wrapMode: Text.WordWrap
                }
            }
        }

        PendingAttachmentStrip {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            visible: view.composer.attachments.count > 0
            attachments: view.composer.attachments
            busy: view.composer.busy
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 14
            implicitHeight: Math.min(inputRow.implicitHeight, 220) + 12
            radius: 10
            color: Theme.surface
            border.color: area.activeFocus ? Theme.accent : Theme.border

            RowLayout {
                id: inputRow
                anchors.fill: parent
                anchors.margins: 6
                spacing: 4

                ComposerTool {
                    id: addButton
                    objectName: "addButton"
                    text: "+"
                    font.pixelSize: 20
                    enabled: !view.composer.busy && view.composer.mayWrite
                    Accessible.name: i18n.t("chat.composer.menuOpen")
                    ToolTip.visible: hovered && !addMenu.visible
                    ToolTip.text: i18n.t("chat.composer.menuOpen")
                    onClicked: addMenu.popup(addButton, 0, -addMenu.implicitHeight)
                    Menu {
                        id: addMenu
                        objectName: "addMenu"
                        MenuItem {
                            objectName: "uploadFileItem"
                            text: i18n.t("chat.composer.uploadFile")
                            enabled: view.composer.attachments.canAddMoreAttachments
                            onTriggered: fileChooser.open()
                        }
                    }
                }
                ComposerTool {
                    objectName: "emojiButton"
                    text: "☺"
                    font.pixelSize: 18
                    enabled: !view.composer.busy
                    Accessible.name: i18n.t("chat.emoji")
                    ToolTip.visible: hovered
                    ToolTip.text: i18n.t("chat.emoji")
                    // The text keeps the focus: Escape there closes the grid, typing goes on.
                    onClicked: {
                        emojiGrid.visible = !emojiGrid.visible;
                        area.forceActiveFocus();
                    }
                }
                ComposerTool {
                    objectName: "voiceMessageButton"
                    visible: !view.composer.recorder.recording
                    text: "🎙"
                    font.pixelSize: 16
                    enabled: !view.composer.busy && view.composer.mayWrite
                             && view.composer.attachments.canAddMoreAttachments
                             && view.composer.recorder.state === "idle"
                    Accessible.name: i18n.t("chat.voiceMessage.start")
                    ToolTip.visible: hovered
                    ToolTip.text: i18n.t("chat.voiceMessage.start")
                    onClicked: view.composer.recorder.start()
                }
                Row {
                    objectName: "recordingControls"
                    visible: view.composer.recorder.recording
                    spacing: 4
                    ComposerTool {
                        objectName: "stopRecordingButton"
                        text: "■"
                        font.pixelSize: 14
                        enabled: view.composer.recorder.state === "recording"
                        Accessible.name: i18n.t("chat.voiceMessage.stop")
                        ToolTip.visible: hovered
                        ToolTip.text: i18n.t("chat.voiceMessage.stop")
                        onClicked: view.composer.recorder.stop()
                    }
                    Label {
                        objectName: "recordingTime"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "● " + view.composer.recorder.elapsedText
                        textFormat: Text.PlainText
                        color: Theme.danger
                        font.pixelSize: 13
                    }
                    ComposerTool {
                        objectName: "cancelRecordingButton"
                        text: "×"
                        font.pixelSize: 16
                        Accessible.name: i18n.t("common.cancel")
                        ToolTip.visible: hovered
                        ToolTip.text: i18n.t("common.cancel")
                        onClicked: view.composer.recorder.cancel()
                    }
                }
                ComposerTool {
                    objectName: "gifButton"
                    text: "GIF"
                    font.pixelSize: 11
                    font.weight: Font.Bold
                    enabled: !view.composer.busy
                    Accessible.name: i18n.t("chat.addGif")
                    ToolTip.visible: hovered
                    ToolTip.text: i18n.t("chat.addGif")
                    onClicked: view.composer.openGifPicker()
                }

                ScrollView {
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(area.implicitHeight, 208)
                    TextArea {
                        id: area
                        objectName: "composerInput"
                        focus: true
                        enabled: !view.composer.busy && view.composer.mayWrite
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        color: Theme.text
                        placeholderText: view.composer.mayWrite ? i18n.t("chat.placeholder", { channel: view.channelName })
                                                                : i18n.t("chat.composer.readOnly")
                        placeholderTextColor: Theme.textMuted
                        font.pixelSize: 14
                        background: null
                        Accessible.name: placeholderText
                        onTextChanged: if (!view.syncing) view.editor.textEdited(text, cursorPosition)
                        onCursorPositionChanged: if (!view.syncing) view.editor.caretMoved(cursorPosition)
                        Keys.onPressed: event => {
                            if (view.composer.keyPressed(event.key)) {
                                event.accepted = true;
                            } else if (event.matches(StandardKey.Paste) && clipboardFiles.paste(view.composer.attachments)) {
                                event.accepted = true;
                            } else if (event.key === Qt.Key_Up && area.length === 0 && view.editing !== null
                                       && view.editing.beginLastOwn(view.channelId)) {
                                event.accepted = true;
                            } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                       && !(event.modifiers & Qt.ShiftModifier)) {
                                view.composer.send();
                                event.accepted = true;
                            } else if (event.key === Qt.Key_Escape && emojiGrid.visible) {
                                emojiGrid.visible = false;
                                event.accepted = true;
                            }
                        }
                    }
                }

                PrimaryButton {
                    objectName: "sendButton"
                    text: view.composer.busy ? "…" : "➤"
                    implicitWidth: 42
                    enabled: view.composer.canSend
                    Accessible.name: view.composer.busy ? i18n.t("chat.sending") : i18n.t("chat.send")
                    ToolTip.visible: hovered
                    ToolTip.text: Accessible.name
                    onClicked: view.composer.send()
                }
            }
        }
    }

    // "@" suggestions above the input; a press applies without taking the focus from the text.
    Rectangle {
        objectName: "mentionSuggestions"
        visible: view.editor.suggestionsOpen
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.bottom: parent.top
        width: Math.min(parent.width - 32, 420)
        height: suggestionColumn.implicitHeight + 12
        radius: 10
        color: Theme.surfaceRaised
        border.color: Theme.border
        Column {
            id: suggestionColumn
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 6
            Repeater {
                model: view.editor.sections
                delegate: Column {
                    required property var modelData
                    width: suggestionColumn.width
                    Label {
                        text: i18n.upper(modelData.title)
                        textFormat: Text.PlainText
                        color: Theme.textMuted
                        font.pixelSize: 10
                        font.weight: Font.Bold
                        leftPadding: 8
                        topPadding: 4
                        bottomPadding: 2
                    }
                    Repeater {
                        model: modelData.items
                        delegate: Rectangle {
                            required property var modelData
                            readonly property bool active: modelData.index === view.editor.activeIndex
                            width: suggestionColumn.width
                            height: 32
                            radius: 6
                            color: active ? Theme.surface : "transparent"
                            Accessible.role: Accessible.ListItem
                            Accessible.name: modelData.label + " " + modelData.secondaryLabel
                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: 8
                                anchors.rightMargin: 8
                                spacing: 8
                                Rectangle {
                                    width: 10
                                    height: 10
                                    radius: 5
                                    color: modelData.colorHex || Theme.offline
                                }
                                Label {
                                    text: modelData.label
                                    textFormat: Text.PlainText
                                    color: modelData.type === "user" && modelData.colorHex ? modelData.colorHex : Theme.text
                                    font.pixelSize: 13
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: modelData.secondaryLabel
                                    textFormat: Text.PlainText
                                    color: Theme.textMuted
                                    font.pixelSize: 12
                                    elide: Text.ElideRight
                                }
                            }
                            TapHandler {
                                // Applies on press; the text area keeps the focus.
                                gesturePolicy: TapHandler.DragThreshold
                                onPressedChanged: if (pressed) view.editor.applySuggestion(modelData.index)
                            }
                        }
                    }
                }
            }
        }
    }

    // "/" suggestions: the server's commands with their bots; a press applies without taking the
    // focus from the text.
    Rectangle {
        objectName: "commandSuggestions"
        visible: view.composer.commands.suggestionsOpen
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.bottom: parent.top
        width: Math.min(parent.width - 32, 480)
        height: commandList.implicitHeight + 12
        radius: 10
        color: Theme.surfaceRaised
        border.color: Theme.border
        Accessible.role: Accessible.List
        Accessible.name: i18n.t("chat.slashSuggestions.aria")
        Column {
            id: commandList
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 6
            Label {
                text: i18n.upper(i18n.t("chat.slashSuggestions.title"))
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.pixelSize: 10
                font.weight: Font.Bold
                leftPadding: 8
                topPadding: 4
                bottomPadding: 2
            }
            Repeater {
                model: view.composer.commands.suggestions
                delegate: Rectangle {
                    required property var modelData
                    readonly property bool active: modelData.index === view.composer.commands.activeIndex
                    width: commandList.width
                    height: 44
                    radius: 6
                    color: active ? Theme.surface : "transparent"
                    Accessible.role: Accessible.ListItem
                    Accessible.name: modelData.syntax + ", " + modelData.botDisplayName + ", " + modelData.description
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 8
                        width: parent.width - 16
                        Row {
                            spacing: 8
                            Label {
                                text: modelData.syntax
                                textFormat: Text.PlainText
                                color: Theme.text
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                            }
                            Label {
                                text: modelData.botDisplayName
                                textFormat: Text.PlainText
                                color: Theme.accent
                                font.pixelSize: 12
                            }
                        }
                        Label {
                            width: parent.width
                            text: modelData.description
                            textFormat: Text.PlainText
                            color: Theme.textMuted
                            font.pixelSize: 12
                            elide: Text.ElideRight
                        }
                    }
                    TapHandler {
                        gesturePolicy: TapHandler.DragThreshold
                        onPressedChanged: if (pressed) view.composer.commands.applySuggestion(modelData.index)
                    }
                }
            }
        }
    }

    // The emoji grid; a pick goes in at the caret.
    Rectangle {
        id: emojiGrid
        objectName: "emojiGrid"
        visible: false
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.bottom: parent.top
        width: grid.implicitWidth + 16
        height: grid.implicitHeight + 16
        radius: 10
        color: Theme.surfaceRaised
        border.color: Theme.border
        Grid {
            id: grid
            anchors.centerIn: parent
            columns: 8
            spacing: 2
            Repeater {
                model: view.emoji
                delegate: ComposerTool {
                    required property string modelData
                    text: modelData
                    font.pixelSize: 20
                    Accessible.name: modelData
                    onClicked: {
                        view.editor.insertAtCaret(modelData);
                        emojiGrid.visible = false;
                        area.forceActiveFocus();
                    }
                }
            }
        }
    }

    ClipboardFiles { id: clipboardFiles }

    FileDialog {
        id: fileChooser
        title: i18n.t("chat.attachFile")
        fileMode: FileDialog.OpenFiles
        onAccepted: {
            view.composer.attachments.addUrls(selectedFiles);
            area.forceActiveFocus();
        }
    }

    // A flat tool button in the composer's look.
    component ComposerTool: ToolButton {
        id: tool
        contentItem: Text {
            text: tool.text
            font: tool.font
            color: tool.enabled ? Theme.text : Theme.textMuted
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            implicitWidth: 34
            implicitHeight: 34
            radius: 6
            color: tool.down ? Theme.border : tool.hovered ? Theme.surfaceRaised : "transparent"
            border.width: tool.visualFocus ? 2 : 0
            border.color: Theme.focusRing
        }
    }
}
