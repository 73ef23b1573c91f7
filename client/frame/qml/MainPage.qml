import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zephrin.Community
import Zephrin.Frame
import Zephrin.Ui

// The signed-in page: a loading card while it starts, then three columns over the bottom rail.
// Which columns show depends on the workspace and on whether a server is active.
Rectangle {
    id: page
    required property QtObject session
    required property Window window
    readonly property bool starting: session.community.loader.mainPageStarting
    readonly property bool social: session.frame.workspace.activeWorkspace === "friends"
    readonly property bool serverActive: session.community.store.activeServerId.length > 0

    objectName: "mainPage"
    color: Theme.background

    Component.onCompleted: session.community.loader.start()

    LoadingCard {
        anchors.centerIn: parent
        visible: page.starting
    }

    ColumnLayout {
        objectName: "workspace"
        anchors.fill: parent
        spacing: 0
        visible: !page.starting

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Loader {
                objectName: "leftColumn"
                Layout.preferredWidth: Theme.sideColumnWidth
                Layout.fillHeight: true
                sourceComponent: page.social ? conversationColumn
                                             : (page.serverActive ? memberColumn : memberPlaceholder)
            }
            Rectangle {
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                color: Theme.border
            }
            Loader {
                objectName: "centre"
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: page.social ? socialCentre : (page.serverActive ? serverCentre : emptyWorkspace)
            }
            Rectangle {
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                color: Theme.border
            }
            Loader {
                objectName: "rightColumn"
                Layout.preferredWidth: Theme.sideColumnWidth
                Layout.fillHeight: true
                sourceComponent: page.social ? contactColumn
                                             : (page.serverActive ? channelColumn : channelPlaceholder)
            }
        }

        BottomRail {
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.bottomRailHeight
            session: page.session
            window: page.window
        }
    }

    Component {
        id: memberColumn
        MemberColumn { session: page.session }
    }
    Component {
        id: memberPlaceholder
        EmptyState {
            objectName: "memberPlaceholder"
            mark: "◌"
            title: i18n.t("app.page.memberPlaceholder.title")
            body: i18n.t("app.page.memberPlaceholder.body")
        }
    }
    Component {
        id: serverCentre
        ServerCentre { session: page.session }
    }
    Component {
        id: emptyWorkspace
        EmptyWorkspace {}
    }
    Component {
        id: channelColumn
        ChannelColumn { session: page.session }
    }
    Component {
        id: channelPlaceholder
        EmptyState {
            objectName: "channelPlaceholder"
            kicker: i18n.t("app.page.channelPlaceholder.kicker")
            title: i18n.t("app.page.channelPlaceholder.title")
            body: i18n.t("app.page.channelPlaceholder.body")
        }
    }
    // The social space's columns fill in as friends and conversations are built; until then
    // each shows its empty state.
    Component {
        id: conversationColumn
        EmptyState {
            objectName: "conversationColumn"
            kicker: i18n.t("social.inbox.kicker")
            title: i18n.t("social.inbox.title")
            body: i18n.t("social.inbox.emptySubtitle")
        }
    }
    Component {
        id: socialCentre
        EmptyState {
            objectName: "socialCentre"
            kicker: i18n.t("social.friendsCenter.emptyKicker")
            title: i18n.t("social.friendsCenter.emptyTitle")
            body: i18n.t("social.friendsCenter.emptyBody")
        }
    }
    Component {
        id: contactColumn
        EmptyState {
            objectName: "contactColumn"
            kicker: i18n.t("social.friendsSidebar.kicker")
            title: i18n.t("social.friendsSidebar.title")
            body: i18n.t("social.friendsSidebar.emptySubtitle")
        }
    }

    SettingsDialog {
        anchors.fill: parent
        session: page.session
    }
}
