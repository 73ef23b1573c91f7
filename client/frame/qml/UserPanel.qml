import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zephrin.Frame
import Zephrin.Ui
import Zephrin.Hub

// The signed-in user: avatar with presence, name, and the profile, settings and sign-out tools.
// The tool labels are the same in both languages.
RowLayout {
    id: panel
    required property QtObject session
    readonly property var user: session.account.auth.user
    readonly property string shownName: user.displayName || user.username || ""

    objectName: "userPanel"
    spacing: 10

    // A click opens the user's own profile once profiles exist; until then the avatar is only a
    // picture, out of the Tab order.
    AbstractButton {
        id: avatar
        objectName: "userAvatar"
        Layout.preferredWidth: 40
        Layout.preferredHeight: 40
        enabled: false
        Accessible.role: Accessible.Button
        Accessible.name: panel.shownName
        background: Rectangle {
            radius: 20
            color: Theme.accent
            border.width: avatar.visualFocus ? 2 : 0
            border.color: Theme.focusRing
        }
        contentItem: Item {
            Image {
                id: avatarImage
                anchors.fill: parent
                visible: status === Image.Ready
                source: panel.user.avatarUrl || ""
                sourceSize: Qt.size(80, 80)
                fillMode: Image.PreserveAspectCrop
                Accessible.ignored: true
            }
            Text {
                anchors.centerIn: parent
                visible: !avatarImage.visible
                text: panel.shownName.length > 0 ? i18n.upper(panel.shownName.charAt(0)) : "?"
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
            Rectangle {
                objectName: "presenceDot"
                width: 12
                height: 12
                radius: 6
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                color: Theme.presenceColor(panel.user.status)
                border.color: Theme.titleBar
                border.width: 2
            }
        }
    }

    AbstractButton {
        id: nameButton
        objectName: "userNameButton"
        Layout.preferredWidth: 150
        Layout.fillHeight: true
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: panel.shownName + " @" + (panel.user.username || "")
        onClicked: panel.session.frame.navigation.openSettings("profile")
        background: Rectangle {
            radius: 6
            color: nameButton.hovered ? Theme.surface : "transparent"
            border.width: nameButton.visualFocus ? 2 : 0
            border.color: Theme.focusRing
        }
        contentItem: ColumnLayout {
            spacing: 0
            Item { Layout.fillHeight: true }
            Text {
                Layout.fillWidth: true
                leftPadding: 6
                text: panel.shownName
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: 13
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Text {
                Layout.fillWidth: true
                leftPadding: 6
                text: "@" + (panel.user.username || "")
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.pixelSize: 11
                elide: Text.ElideRight
            }
            // The voice quality badge joins the ping badge once voice exists.
            PingIndicator {
                objectName: "pingBadge"
                store: panel.session.connection
            }
            Item { Layout.fillHeight: true }
        }
    }

    // The presence button and, in a voice room, the voice buttons join here as they are built.

    SecondaryButton {
        objectName: "profileTool"
        text: "Profil"
        onClicked: panel.session.frame.navigation.openSettings("profile")
    }
    SecondaryButton {
        objectName: "settingsTool"
        text: "Ayarlar"
        onClicked: panel.session.frame.navigation.openSettings("audio")
    }
    SecondaryButton {
        objectName: "signOutTool"
        text: "Çıkış yap"
        onClicked: panel.session.logout()
    }
}
