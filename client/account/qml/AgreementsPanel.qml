import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zephrin.Ui

// The agreements registration requires: one row per document with its tick box and reader.
Rectangle {
    id: panel
    required property QtObject form

    implicitHeight: column.implicitHeight + 24
    radius: 8
    color: Theme.surfaceRaised
    border.color: Theme.border

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 8

        Label {
            text: i18n.t("login.legal.title")
            color: Theme.text
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        Label {
            Layout.fillWidth: true
            text: i18n.t("login.legal.subtitle")
            color: Theme.textMuted
            font.pixelSize: 12
            wrapMode: Text.WordWrap
        }
        Label {
            visible: panel.form.legalLoading
            text: i18n.t("login.legal.loading")
            color: Theme.textMuted
            font.pixelSize: 12
        }
        Label {
            Layout.fillWidth: true
            visible: text.length > 0
            text: panel.form.legalLoadError
            textFormat: Text.PlainText
            color: Theme.danger
            font.pixelSize: 12
            wrapMode: Text.WordWrap
        }
        Repeater {
            model: panel.form.documents
            delegate: RowLayout {
                id: row
                required property var modelData
                Layout.fillWidth: true
                spacing: 10

                CheckBox {
                    id: tick
                    objectName: "accept-" + row.modelData.slug
                    indicator: Rectangle {
                        implicitWidth: 20
                        implicitHeight: 20
                        x: tick.leftPadding
                        y: tick.topPadding
                        radius: 4
                        color: tick.checked ? Theme.accent : Theme.surface
                        border.width: tick.visualFocus ? 2 : 1
                        border.color: tick.visualFocus ? Theme.focusRing : Theme.border
                        Text {
                            anchors.centerIn: parent
                            visible: tick.checked
                            text: "\u2713"
                            color: "white"
                            font.pixelSize: 14
                        }
                    }
                    Layout.alignment: Qt.AlignTop
                    checked: panel.form.accepted[row.modelData.slug] === row.modelData.version
                    onToggled: panel.form.setAccepted(row.modelData.slug, checked)
                    Accessible.name: row.modelData.title
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: row.modelData.title
                        textFormat: Text.PlainText
                        color: Theme.text
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        wrapMode: Text.WordWrap
                    }
                    Label {
                        Layout.fillWidth: true
                        text: row.modelData.summary
                        textFormat: Text.PlainText
                        color: Theme.textMuted
                        font.pixelSize: 12
                        wrapMode: Text.WordWrap
                    }
                    Label {
                        text: i18n.t("login.legal.version", { value: row.modelData.updatedAt })
                        textFormat: Text.PlainText
                        color: Theme.textMuted
                        font.pixelSize: 11
                    }
                }
                LinkButton {
                    Layout.alignment: Qt.AlignTop
                    text: i18n.t("login.legal.open")
                    onClicked: panel.form.openReader(row.modelData.slug)
                }
            }
        }
    }
}
