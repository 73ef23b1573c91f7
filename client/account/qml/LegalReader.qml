import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zephrin.Ui

// Reads one agreement in full. A click outside closes it.
Popup {
    id: reader
    property var document: ({})
    signal closeRequested()

    anchors.centerIn: parent
    width: Math.min(640, parent ? parent.width - 80 : 640)
    height: Math.min(640, parent ? parent.height - 80 : 640)
    modal: true
    onDocumentChanged: {
        if (document && document.slug !== undefined)
            open()
        else
            close()
    }
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: {
        if (document && document.slug !== undefined)
            reader.closeRequested()
    }
    padding: 24

    background: Rectangle {
        radius: 12
        color: Theme.surface
        border.color: Theme.border
    }

    contentItem: ColumnLayout {
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            Rectangle {
                radius: 10
                color: Qt.rgba(0.42, 0.49, 1.0, 0.18)
                implicitWidth: eyebrow.implicitWidth + 20
                implicitHeight: eyebrow.implicitHeight + 8
                Label {
                    id: eyebrow
                    anchors.centerIn: parent
                    text: reader.document.eyebrow || ""
                    textFormat: Text.PlainText
                    color: Theme.link
                    font.pixelSize: 12
                }
            }
            Item { Layout.fillWidth: true }
            SecondaryButton {
                objectName: "readerClose"
                text: i18n.t("common.close")
                Accessible.name: text
                onClicked: reader.close()
            }
        }
        Label {
            Layout.fillWidth: true
            text: reader.document.title || ""
            textFormat: Text.PlainText
            color: Theme.text
            font.pixelSize: 20
            font.weight: Font.DemiBold
            wrapMode: Text.WordWrap
        }
        Label {
            Layout.fillWidth: true
            text: (reader.document.summary || "") + " · " + i18n.t("login.legal.version", { value: reader.document.updatedAt || "" })
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.pixelSize: 13
            wrapMode: Text.WordWrap
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: availableWidth

            Column {
                width: parent.width
                spacing: 14
                Repeater {
                    model: reader.document.sections || []
                    delegate: Column {
                        required property var modelData
                        width: parent.width
                        spacing: 6
                        Label {
                            width: parent.width
                            text: modelData.title || ""
                            textFormat: Text.PlainText
                            color: Theme.text
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                            wrapMode: Text.WordWrap
                        }
                        Repeater {
                            model: modelData.paragraphs || []
                            delegate: Label {
                                required property string modelData
                                width: parent.width
                                text: modelData
                                textFormat: Text.PlainText
                                color: Theme.textMuted
                                font.pixelSize: 13
                                wrapMode: Text.WordWrap
                            }
                        }
                        Repeater {
                            model: modelData.bullets || []
                            delegate: Label {
                                required property string modelData
                                width: parent.width
                                leftPadding: 14
                                text: "•  " + modelData
                                textFormat: Text.PlainText
                                color: Theme.textMuted
                                font.pixelSize: 13
                                wrapMode: Text.WordWrap
                            }
                        }
                    }
                }
            }
        }
    }
}
