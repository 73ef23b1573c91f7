import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zephrin.Ui

// The security tab of the settings: the devices signed in to the account.
Item {
    id: page
    required property QtObject session
    readonly property QtObject list: session.account.newSessionList(page)

    Component.onCompleted: list.reload()

    function describeRow(entry) {
        let line = entry.ipAddress || "—"
        if (entry.lastSeenAt)
            line += " · " + i18n.t("settings.security.lastSeen", { date: i18n.dateTime(entry.lastSeenAt) })
        return line
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 32
        spacing: 6

        Label {
            text: i18n.t("settings.security.kicker")
            color: Theme.accent
            font.pixelSize: 12
            font.weight: Font.Bold
        }
        Label {
            text: i18n.t("settings.security.title")
            color: Theme.text
            font.pixelSize: 24
            font.weight: Font.DemiBold
        }
        Label {
            Layout.fillWidth: true
            text: i18n.t("settings.security.subtitle")
            color: Theme.textMuted
            font.pixelSize: 13
            wrapMode: Text.WordWrap
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 18
            radius: 10
            color: Theme.surface
            border.color: Theme.border

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 20
                spacing: 10

                RowLayout {
                    Layout.fillWidth: true
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            text: i18n.t("settings.security.sessionsTitle")
                            color: Theme.text
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                        }
                        Label {
                            Layout.fillWidth: true
                            text: i18n.t("settings.security.sessionsSubtitle")
                            color: Theme.textMuted
                            font.pixelSize: 12
                            wrapMode: Text.WordWrap
                        }
                    }
                    SecondaryButton {
                        objectName: "revokeOthers"
                        text: page.list.revokingOthers ? i18n.t("settings.security.revokingOthers") : i18n.t("settings.security.revokeOthers")
                        enabled: page.list.canRevokeOthers
                        Accessible.name: text
                        onClicked: page.list.revokeOthers()
                    }
                }

                Label {
                    visible: page.list.loading && !page.list.loaded
                    text: i18n.t("common.loading")
                    color: Theme.textMuted
                }
                Label {
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: page.list.loadError
                    textFormat: Text.PlainText
                    color: Theme.danger
                    wrapMode: Text.WordWrap
                }
                Label {
                    visible: page.list.loaded && page.list.sessions.length === 0
                    text: i18n.t("settings.security.empty")
                    color: Theme.textMuted
                }

                ListView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    spacing: 8
                    model: page.list.sessions
                    delegate: Rectangle {
                        id: row
                        required property var modelData
                        width: ListView.view.width
                        height: 64
                        radius: 8
                        color: Theme.surfaceRaised

                        RowLayout {
                            anchors.fill: parent
                            anchors.margins: 12
                            spacing: 12
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label {
                                    Layout.fillWidth: true
                                    text: row.modelData.deviceLabel || row.modelData.userAgent || i18n.t("settings.security.unknownDevice")
                                    textFormat: Text.PlainText
                                    color: Theme.text
                                    font.pixelSize: 14
                                    elide: Text.ElideRight
                                }
                                RowLayout {
                                    spacing: 0
                                    Label {
                                        text: page.describeRow(row.modelData)
                                        textFormat: Text.PlainText
                                        color: Theme.textMuted
                                        font.pixelSize: 12
                                    }
                                    Label {
                                        visible: row.modelData.isCurrent === true
                                        text: " · " + i18n.t("settings.security.thisDevice")
                                        color: Theme.textMuted
                                        font.pixelSize: 12
                                        font.italic: true
                                    }
                                }
                            }
                            SecondaryButton {
                                visible: row.modelData.isCurrent !== true
                                text: page.list.revokingId === row.modelData.id ? i18n.t("settings.security.revoking") : i18n.t("settings.security.revoke")
                                enabled: page.list.revokingId === ""
                                Accessible.name: text
                                onClicked: page.list.revoke(row.modelData.id)
                            }
                        }
                    }
                }
            }
        }
    }
}
