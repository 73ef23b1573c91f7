import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zephrin.Account
import Zephrin.Frame
import Zephrin.Ui

// The user's settings over the main page: tabs on the side, the tab's page beside them. The
// pages of the profile, server, voice and application tabs fill in as their features are built.
ModalLayer {
    id: overlay
    required property QtObject session
    readonly property QtObject dialog: session.frame.settingsDialog

    objectName: "settingsDialog"
    open: dialog.open
    name: i18n.t("settings.title")
    initialFocus: tabList
    onCloseRequested: dialog.close()

    function tabLabel(tab) {
        return i18n.t("settings.nav." + tab)
    }
    function activeServerName() {
        const row = session.community.serverList.indexOfKey(session.community.store.activeServerId)
        return row >= 0 ? session.community.serverList.get(row, "name") : ""
    }

    Rectangle {
        id: frame
        objectName: "settingsFrame"
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 980)
        height: Math.min(parent.height - 64, 640)
        radius: 14
        color: Theme.background
        border.color: Theme.border
        // Presses inside the dialog stay inside.
        MouseArea { anchors.fill: parent }

        RowLayout {
            anchors.fill: parent
            spacing: 0

            Rectangle {
                Layout.preferredWidth: 260
                Layout.fillHeight: true
                color: Theme.panel
                radius: 14

                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: 22
                    spacing: 6

                    Label {
                        text: i18n.upper(i18n.t("settings.kicker"))
                        color: Theme.accent
                        font.pixelSize: 11
                        font.weight: Font.Bold
                    }
                    Label {
                        Layout.fillWidth: true
                        text: i18n.t("settings.title")
                        color: Theme.text
                        font.pixelSize: 22
                        font.weight: Font.DemiBold
                        wrapMode: Text.WordWrap
                    }
                    Label {
                        Layout.fillWidth: true
                        text: i18n.t("settings.subtitle")
                        color: Theme.textMuted
                        font.pixelSize: 12
                        wrapMode: Text.WordWrap
                    }
                    ListView {
                        id: tabList
                        objectName: "settingsTabs"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.topMargin: 16
                        spacing: 4
                        model: overlay.dialog.tabs
                        interactive: false
                        keyNavigationEnabled: true
                        activeFocusOnTab: true
                        currentIndex: overlay.dialog.tabs.indexOf(overlay.dialog.tab)
                        Accessible.role: Accessible.PageTabList
                        Accessible.name: i18n.t("settings.title")
                        Keys.onDownPressed: overlay.dialog.selectTab(model[(currentIndex + 1) % model.length])
                        Keys.onUpPressed: overlay.dialog.selectTab(model[(currentIndex + model.length - 1) % model.length])
                        delegate: ItemDelegate {
                            id: tabButton
                            required property string modelData
                            readonly property bool current: overlay.dialog.tab === modelData
                            objectName: "settingsTab:" + modelData
                            width: ListView.view.width
                            height: 38
                            focusPolicy: Qt.NoFocus
                            Accessible.role: Accessible.PageTab
                            Accessible.name: text
                            text: overlay.tabLabel(modelData)
                            onClicked: overlay.dialog.selectTab(modelData)
                            contentItem: Text {
                                text: tabButton.text
                                color: tabButton.current ? Theme.text : Theme.textMuted
                                font.pixelSize: 14
                                font.weight: tabButton.current ? Font.DemiBold : Font.Normal
                                verticalAlignment: Text.AlignVCenter
                                leftPadding: 4
                                elide: Text.ElideRight
                            }
                            background: Rectangle {
                                radius: 6
                                color: tabButton.current ? Theme.surfaceRaised
                                                         : (tabButton.hovered ? Theme.surface : "transparent")
                                border.width: tabButton.current && tabList.activeFocus ? 2 : 0
                                border.color: Theme.focusRing
                            }
                        }
                    }
                    SecondaryButton {
                        objectName: "settingsClose"
                        Layout.fillWidth: true
                        text: i18n.t("settings.close")
                        onClicked: overlay.dialog.close()
                    }
                }
            }

            Loader {
                objectName: "settingsPage"
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: {
                    switch (overlay.dialog.tab) {
                    case "security": return securityPage
                    case "profile": return profilePage
                    case "server": return serverPage
                    case "app": return appPage
                    case "audio": return audioPage
                    default: return null
                    }
                }
            }
        }
    }

    Component {
        id: securityPage
        SecurityPage { session: overlay.session }
    }
    Component {
        id: profilePage
        PageHeader {
            kicker: i18n.t("settings.profile.kicker")
            title: i18n.t("settings.profile.title")
            subtitle: i18n.t("settings.profile.subtitle")
        }
    }
    Component {
        id: serverPage
        PageHeader {
            id: serverHeader
            readonly property QtObject preferences: overlay.session.notifications.preferences
            readonly property string serverId: overlay.session.community.store.activeServerId
            kicker: i18n.t("settings.server.kicker")
            title: overlay.activeServerName()

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 24
                spacing: 16
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Label {
                        Layout.fillWidth: true
                        text: i18n.t("settings.server.mentionsTitle")
                        color: Theme.text
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        wrapMode: Text.WordWrap
                    }
                    Label {
                        Layout.fillWidth: true
                        text: i18n.t("settings.server.mentionsSubtitle")
                        color: Theme.textMuted
                        font.pixelSize: 13
                        wrapMode: Text.WordWrap
                    }
                }
                Switch {
                    id: mentionsSwitch
                    objectName: "serverMentionsSwitch"
                    enabled: serverHeader.serverId.length > 0
                             && serverHeader.preferences.mentionsSavingServerId.length === 0
                    checked: {
                        serverHeader.preferences.mentionsRevision // read again when members change
                        return serverHeader.preferences.serverMentionsEnabled(serverHeader.serverId)
                    }
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: i18n.t("settings.server.mentionsTitle")
                    Accessible.description: i18n.t("settings.server.mentionsSubtitle")
                    onToggled: serverHeader.preferences.setServerMentionsEnabled(serverHeader.serverId, checked)
                    indicator: Rectangle {
                        implicitWidth: 44
                        implicitHeight: 24
                        x: mentionsSwitch.leftPadding
                        y: (mentionsSwitch.height - height) / 2
                        radius: 12
                        opacity: mentionsSwitch.enabled ? 1 : 0.5
                        color: mentionsSwitch.checked ? Theme.accent : Theme.surfaceRaised
                        border.width: mentionsSwitch.visualFocus ? 2 : 1
                        border.color: mentionsSwitch.visualFocus ? Theme.focusRing : Theme.border
                        Rectangle {
                            x: mentionsSwitch.checked ? parent.width - width - 3 : 3
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 18
                            radius: 9
                            color: "white"
                        }
                    }
                }
            }
        }
    }
    Component {
        id: audioPage
        PageHeader {
            kicker: i18n.t("settings.audio.kicker")
            title: i18n.t("settings.audio.title")
            subtitle: i18n.t("settings.audio.subtitle")

            // The devices and voice options join this page with the voice session.
            ColumnLayout {
                Layout.fillWidth: true
                Layout.topMargin: 24
                spacing: 6
                Label {
                    Layout.fillWidth: true
                    text: i18n.t("settings.audio.localeTitle")
                    color: Theme.text
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                }
                Label {
                    Layout.fillWidth: true
                    text: i18n.t("settings.audio.localeSubtitle")
                    color: Theme.textMuted
                    font.pixelSize: 13
                    wrapMode: Text.WordWrap
                }
                SelectField {
                    objectName: "localeSelect"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    label: i18n.t("settings.audio.localeLabel")
                    value: i18n.localePreference
                    options: [
                        { value: "system", text: i18n.t("settings.audio.locale.system") },
                        { value: "tr", text: i18n.t("settings.audio.locale.tr") },
                        { value: "en", text: i18n.t("settings.audio.locale.en") }
                    ]
                    onChosen: (value) => i18n.setLocalePreference(value)
                }
            }
        }
    }
    Component {
        id: appPage
        PageHeader {
            kicker: i18n.t("settings.app.kicker")
            title: i18n.t("settings.app.title")
            subtitle: i18n.t("settings.app.subtitle")
        }
    }

    // A page's header; a page's own content goes below it.
    component PageHeader: Item {
        id: header
        property string kicker
        property string title
        property string subtitle
        default property alias content: column.data
        ColumnLayout {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 32
            spacing: 6
            Label {
                text: header.kicker
                color: Theme.accent
                font.pixelSize: 12
                font.weight: Font.Bold
            }
            Label {
                Layout.fillWidth: true
                text: header.title
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: 24
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                visible: header.subtitle.length > 0
                text: header.subtitle
                color: Theme.textMuted
                font.pixelSize: 13
                wrapMode: Text.WordWrap
            }
        }
    }
}
