import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zephrin.Frame
import Zephrin.Messaging
import Zephrin.Ui

// The centre of the server workspace: the open text channel's timeline, or the waiting state.
Rectangle {
    id: centre
    required property QtObject session
    readonly property var channel: session.frame.navigation.shownChannel
    readonly property string focusText: session.frame.navigation.serverFocusTopic.length > 0
                                        ? session.frame.navigation.serverFocusTopic
                                        : i18n.t("app.page.serverFocusDefault")

    objectName: "serverCentre"
    color: Theme.background

    // Nothing selected: the waiting panel with the server's focus card.
    EmptyState {
        objectName: "channelWaiting"
        anchors.fill: parent
        visible: !centre.channel.id
        kicker: i18n.t("app.page.channelContent.readyKicker")
        title: i18n.t("app.page.channelContent.waitingTitle")
        body: i18n.t("app.page.channelContent.waitingBody")

        FocusCard {
            Layout.fillWidth: true
            Layout.topMargin: 16
            title: i18n.t("app.page.channelContent.noActiveChannel")
            body: centre.focusText
        }
    }

    ColumnLayout {
        anchors.fill: parent
        visible: centre.channel.type === "text" && !!centre.channel.id
        spacing: 0

        ChannelTimeline {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: parent.visible
            messaging: centre.session.messaging
            channelId: visible ? centre.channel.id : ""
            focus: visible
            // The link text is the confirmation's title.
            linksActive: true
            onLinkActivated: url => centre.session.links.requestExternalLink(url, url)
        }

        ComposerView {
            Layout.fillWidth: true
            visible: parent.visible
            composer: centre.session.messaging.composer
            editing: centre.session.messaging.editing
            channelId: visible ? centre.channel.id : ""
            channelName: centre.channel.name || ""
        }
    }

    DropOverlay {
        anchors.fill: parent
        enabled: centre.channel.type === "text" && !!centre.channel.id
                 && centre.session.messaging.composer.mayWrite
        attachments: centre.session.messaging.composer.attachments
    }

    // A voice channel: its name and a join button until the voice stage exists.
    EmptyState {
        id: voicePlaceholder
        readonly property var voice: centre.session.voice
        readonly property bool inThisRoom: voice.store.activeScope === "channel"
                                           && voice.store.activeChannelId === centre.channel.id

        objectName: "channelSelected"
        anchors.fill: parent
        visible: centre.channel.type === "voice" && !!centre.channel.id
        mark: "◉"
        kicker: i18n.t("voice.view.kicker")
        title: centre.channel.name || ""

        PrimaryButton {
            objectName: "voiceJoinButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            // A build without a media client cannot enter rooms.
            visible: voicePlaceholder.voice.available
            text: !voicePlaceholder.inThisRoom ? i18n.t("voice.view.join")
                  : voicePlaceholder.voice.store.connecting ? i18n.t("voice.view.joining")
                  : i18n.t("voice.view.leave")
            onClicked: voicePlaceholder.inThisRoom ? voicePlaceholder.voice.leave()
                                                   : voicePlaceholder.voice.joinChannel(centre.channel.id)
        }
    }

    component FocusCard: Rectangle {
        id: card
        property string title
        property string body
        implicitHeight: cardColumn.implicitHeight + 32
        radius: 10
        color: Theme.surface
        border.color: Theme.border

        ColumnLayout {
            id: cardColumn
            anchors.fill: parent
            anchors.margins: 16
            spacing: 4
            Label {
                text: i18n.upper(i18n.t("app.page.channelContent.focusKicker"))
                color: Theme.accent
                font.pixelSize: 11
                font.weight: Font.Bold
            }
            Label {
                Layout.fillWidth: true
                text: card.title
                color: Theme.text
                font.pixelSize: 14
                font.weight: Font.DemiBold
                wrapMode: Text.WordWrap
            }
            Label {
                Layout.fillWidth: true
                text: card.body
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.pixelSize: 13
                wrapMode: Text.WordWrap
            }
        }
    }
}
