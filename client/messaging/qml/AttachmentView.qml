import QtQuick
import QtQuick.Controls.Basic
import QtMultimedia
import Zephrin.Ui

// One file of a message: an audio player, an image thumbnail that opens the preview, or a file
// row with Save. Every stored file is read through a fresh access URL.
Item {
    id: view
    required property var attachment
    required property string channelId
    required property string messageId
    required property QtObject access
    // Bigger images are not decoded for a thumbnail; their row offers Save instead.
    readonly property real maxThumbnailBytes: 20 * 1024 * 1024
    property bool imageBroken: false
    readonly property bool showsImage: attachment.isImage && !imageBroken
                                       && attachment.sizeBytes <= maxThumbnailBytes

    objectName: "attachment"
    implicitWidth: loader.implicitWidth
    implicitHeight: loader.implicitHeight
    onAttachmentChanged: imageBroken = false

    Loader {
        id: loader
        sourceComponent: view.attachment.isAudio ? audioPlayer : view.showsImage ? thumbnail : fileRow
    }

    Component {
        id: thumbnail
        Rectangle {
            id: frame
            objectName: "attachmentImage"
            readonly property int boxWidth: Math.min(view.width, 360)
            implicitWidth: boxWidth
            implicitHeight: 220 + caption.height
            radius: 8
            color: Theme.surface
            border.color: activeFocus ? Theme.focusRing : Theme.border
            border.width: activeFocus ? 2 : 1
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: i18n.t("chat.imagePreviewButtonAria", { fileName: view.attachment.fileName })
            Accessible.onPressAction: open()
            Keys.onReturnPressed: open()
            Keys.onSpacePressed: open()
            Keys.onMenuPressed: menu.popup(frame, 0, frame.height)

            function open() {
                view.access.openPreview(view.channelId, view.messageId, view.attachment);
            }

            AccessUrl {
                id: resolver
                access: view.access
                channelId: view.channelId
                messageId: view.messageId
                attachmentId: view.attachment.id
                fallback: view.attachment.url
            }

            Image {
                id: image
                x: 6
                y: 6
                width: frame.width - 12
                height: 208
                source: resolver.url
                asynchronous: true
                fillMode: Image.PreserveAspectFit
                // Decoded at the size shown, not at the file's.
                sourceSize.width: width * Screen.devicePixelRatio
                sourceSize.height: height * Screen.devicePixelRatio
                onStatusChanged: {
                    if (status === Image.Error && resolver.settled)
                        view.imageBroken = true;
                }
            }
            Label {
                anchors.centerIn: image
                visible: image.status !== Image.Ready
                text: "🖼"
                font.pixelSize: 28
                color: Theme.textMuted
            }
            Label {
                id: caption
                x: 10
                y: 218
                width: frame.width - 20
                text: view.attachment.fileName + " · " + view.attachment.sizeText
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.pixelSize: 11
                elide: Text.ElideMiddle
                bottomPadding: 6
            }
            TapHandler {
                acceptedButtons: Qt.LeftButton
                onTapped: frame.open()
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: eventPoint => menu.popup(frame, eventPoint.position.x, eventPoint.position.y)
            }
            MediaMenu {
                id: menu
                onSaveRequested: view.access.save(view.channelId, view.messageId, view.attachment.id,
                                                  view.attachment.fileName)
            }
        }
    }

    Component {
        id: fileRow
        Rectangle {
            objectName: "attachmentFile"
            implicitWidth: Math.min(view.width, 420)
            implicitHeight: 58
            radius: 8
            color: Theme.surface
            border.color: Theme.border
            Row {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "📄"
                    font.pixelSize: 22
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.parent.width - 12 - 32 - 20 - saveButton.width - 12
                    spacing: 2
                    Label {
                        width: parent.width
                        text: view.attachment.fileName
                        textFormat: Text.PlainText
                        color: Theme.text
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        elide: Text.ElideMiddle
                        HoverHandler { id: nameHover }
                        ToolTip.visible: nameHover.hovered && truncated
                        ToolTip.text: view.attachment.fileName
                    }
                    Label {
                        text: view.attachment.sizeText
                        textFormat: Text.PlainText
                        color: Theme.textMuted
                        font.pixelSize: 11
                    }
                    TransferBar {
                        id: progress
                        width: parent.width
                        visible: saveButton.saving
                        name: i18n.t("chat.savingFile") + " " + view.attachment.fileName
                        value: 0
                        Connections {
                            target: view.access
                            function onSaveProgressChanged(attachmentId) {
                                if (attachmentId === view.attachment.id)
                                    progress.value = view.access.saveProgress(attachmentId);
                            }
                        }
                    }
                }
                SaveButton {
                    id: saveButton
                    anchors.verticalCenter: parent.verticalCenter
                    access: view.access
                    attachment: view.attachment
                    channelId: view.channelId
                    messageId: view.messageId
                }
            }
        }
    }

    Component {
        id: audioPlayer
        Rectangle {
            id: audioFrame
            objectName: "attachmentAudio"
            // The player exists from the first press on; until then nothing is fetched.
            property bool wanted: false
            readonly property QtObject player: playerLoader.item ? playerLoader.item.player : null
            readonly property bool playing: player !== null && player.playbackState === MediaPlayer.PlayingState
            implicitWidth: Math.min(view.width, 420)
            implicitHeight: 64
            radius: 8
            color: Theme.surface
            border.color: Theme.border

            AccessUrl {
                id: audioUrl
                access: view.access
                active: audioFrame.wanted
                channelId: view.channelId
                messageId: view.messageId
                attachmentId: view.attachment.id
                fallback: view.attachment.url
                onSettledChanged: {
                    if (settled && audioFrame.wanted) {
                        playerLoader.active = true;
                        audioFrame.player.source = url;
                        audioFrame.player.play();
                    }
                }
            }
            Loader {
                id: playerLoader
                active: false
                sourceComponent: Item {
                    property alias player: mediaPlayer
                    MediaPlayer {
                        id: mediaPlayer
                        audioOutput: AudioOutput {}
                    }
                }
            }

            Row {
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                RoundButton {
                    id: playButton
                    objectName: "audioPlayButton"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    height: 36
                    text: audioFrame.playing ? "⏸" : "▶"
                    Accessible.name: audioFrame.playing ? i18n.t("chat.audio.pause") : i18n.t("chat.audio.play")
                    onClicked: {
                        if (audioFrame.playing)
                            audioFrame.player.pause();
                        else if (audioFrame.player && audioUrl.settled)
                            audioFrame.player.play();
                        else
                            audioFrame.wanted = true;
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: audioFrame.width - 10 - 36 - 10 - 12
                    spacing: 2
                    Label {
                        width: parent.width
                        text: view.attachment.fileName + " · " + view.attachment.sizeText
                        textFormat: Text.PlainText
                        color: Theme.text
                        font.pixelSize: 12
                        elide: Text.ElideMiddle
                    }
                    Slider {
                        width: parent.width
                        from: 0
                        to: audioFrame.player ? Math.max(1, audioFrame.player.duration) : 1
                        value: audioFrame.player ? audioFrame.player.position : 0
                        enabled: audioFrame.player !== null && audioFrame.player.seekable
                        Accessible.name: i18n.t("chat.audio.position")
                        onMoved: audioFrame.player.position = value
                    }
                }
            }
        }
    }
}
