import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zephrin.Frame
import Zephrin.Ui

// Shown while the main page gathers its servers and connects.
Rectangle {
    id: card
    objectName: "loadingCard"
    width: 440
    height: column.implicitHeight + 56
    radius: 14
    color: Theme.surface
    border.color: Theme.border
    Accessible.role: Accessible.StatusBar
    Accessible.name: i18n.t("app.page.loading.title")

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 28
        spacing: 10

        Label {
            text: i18n.upper(i18n.t("app.page.loading.kicker"))
            color: Theme.accent
            font.pixelSize: 11
            font.weight: Font.Bold
            font.letterSpacing: 1
        }
        Label {
            Layout.fillWidth: true
            text: i18n.t("app.page.loading.title")
            color: Theme.text
            font.pixelSize: 22
            font.weight: Font.DemiBold
            wrapMode: Text.WordWrap
        }
        Label {
            Layout.fillWidth: true
            text: i18n.t("app.page.loading.body")
            color: Theme.textMuted
            font.pixelSize: 14
            lineHeight: 1.2
            wrapMode: Text.WordWrap
        }
        RowLayout {
            Layout.topMargin: 8
            spacing: 10
            BusyIndicator {
                Layout.preferredWidth: 22
                Layout.preferredHeight: 22
                running: card.visible
                Accessible.ignored: true
            }
            Label {
                Layout.fillWidth: true
                text: i18n.t("app.page.loading.status")
                color: Theme.text
                font.pixelSize: 13
                wrapMode: Text.WordWrap
            }
        }
    }
}
