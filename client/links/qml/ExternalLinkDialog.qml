import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zephrin.Ui

// Where a link goes, before it goes there: the title (else the host), the host and the whole
// address. Only "Open link" opens it; Cancel, Escape or a click beside the card keep the user here.
ModalLayer {
    id: dialog
    required property QtObject links

    objectName: "externalLinkDialog"
    open: links.pending
    name: i18n.t("externalLink.modal.title")
    initialFocus: openButton
    onCloseRequested: links.clearPendingLink()

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        height: column.implicitHeight + 48
        radius: 12
        color: Theme.surface
        border.color: Theme.border
        MouseArea { anchors.fill: parent }

        ColumnLayout {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 24
            spacing: 10

            Label {
                text: i18n.upper(i18n.t("externalLink.modal.kicker"))
                textFormat: Text.PlainText
                color: Theme.accent
                font.pixelSize: 11
                font.weight: Font.Bold
                font.letterSpacing: 1
            }
            Label {
                Layout.fillWidth: true
                text: i18n.t("externalLink.modal.title")
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: 18
                font.weight: Font.DemiBold
                wrapMode: Text.WordWrap
            }
            Label {
                Layout.fillWidth: true
                text: i18n.t("externalLink.modal.body")
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.pixelSize: 13
                wrapMode: Text.WordWrap
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 6
                implicitHeight: linkColumn.implicitHeight + 24
                radius: 8
                color: Theme.surfaceRaised
                border.color: Theme.border

                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 12
                    Label {
                        Layout.alignment: Qt.AlignTop
                        text: "🔗"
                        font.pixelSize: 18
                    }
                    ColumnLayout {
                        id: linkColumn
                        Layout.fillWidth: true
                        spacing: 3
                        Label {
                            objectName: "externalLinkTitle"
                            Layout.fillWidth: true
                            text: dialog.links.title || dialog.links.host || i18n.t("externalLink.modal.defaultTitle")
                            textFormat: Text.PlainText
                            color: Theme.text
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                        }
                        Label {
                            visible: dialog.links.host.length > 0
                            Layout.fillWidth: true
                            text: dialog.links.host
                            textFormat: Text.PlainText
                            color: Theme.textMuted
                            font.pixelSize: 12
                            elide: Text.ElideRight
                        }
                        Label {
                            objectName: "externalLinkUrl"
                            Layout.fillWidth: true
                            text: dialog.links.url
                            textFormat: Text.PlainText
                            color: Theme.link
                            font.pixelSize: 12
                            font.family: "monospace"
                            wrapMode: Text.WrapAnywhere
                            maximumLineCount: 4
                            elide: Text.ElideRight
                        }
                    }
                    Label {
                        Layout.alignment: Qt.AlignTop
                        text: "↗"
                        color: Theme.textMuted
                        font.pixelSize: 16
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 8
                Item { Layout.fillWidth: true }
                SecondaryButton {
                    objectName: "externalLinkCancel"
                    text: i18n.t("common.cancel")
                    enabled: !dialog.links.opening
                    onClicked: dialog.links.clearPendingLink()
                }
                PrimaryButton {
                    id: openButton
                    objectName: "externalLinkOpen"
                    text: dialog.links.opening ? i18n.t("externalLink.modal.opening") : i18n.t("externalLink.modal.open")
                    enabled: !dialog.links.opening
                    onClicked: dialog.links.openPendingLink()
                }
            }
        }
    }
}
