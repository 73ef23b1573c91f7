import QtQuick
import QtQuick.Layouts
import Zephrin.Ui

// Floats over the signed-in screens while the live connection is not up; its button restarts it.
Rectangle {
    id: banner
    // The session's ConnectionStore and RealtimeHub.
    required property QtObject store
    property QtObject hub: null

    readonly property bool connecting: store !== null && store.status === "connecting"
    readonly property bool busy: connecting || (hub !== null && hub.restartRunning)

    objectName: "connectionBanner"
    visible: store !== null && store.status !== "connected"
    implicitWidth: 460
    implicitHeight: layout.implicitHeight + 28
    radius: 12
    color: Theme.surfaceRaised
    border.width: 1
    border.color: connecting ? Theme.accent : Theme.danger
    Accessible.role: Accessible.AlertMessage
    Accessible.name: title.text

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 14
        spacing: 14

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            Row {
                spacing: 6
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: banner.connecting ? Theme.accent : Theme.danger
                }
                Text {
                    objectName: "connectionNote"
                    text: banner.connecting ? "sync" : "offline"
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    font.capitalization: Font.AllUppercase
                    font.letterSpacing: 1
                }
            }
            Text {
                id: title
                objectName: "connectionTitle"
                Layout.fillWidth: true
                text: i18n.t(banner.connecting ? "connection.reconnectingTitle" : "connection.disconnectedTitle")
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 15
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Text {
                objectName: "connectionBody"
                Layout.fillWidth: true
                text: i18n.t(banner.connecting ? "connection.reconnectingBody" : "connection.disconnectedBody")
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 13
                wrapMode: Text.WordWrap
            }
        }

        PrimaryButton {
            objectName: "reconnectButton"
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredWidth: Math.max(implicitContentWidth + 32, 120)
            text: banner.busy ? i18n.t("connection.connecting") : i18n.t("connection.reconnect")
            enabled: !banner.busy && banner.hub !== null
            onClicked: banner.hub.reconnectNow()
        }
    }
}
