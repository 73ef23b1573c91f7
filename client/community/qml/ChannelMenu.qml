import QtQuick
import QtQuick.Controls.Basic
import Zephrin.Ui

// A channel's menu, opened with the secondary button or the menu key: how the user hears of
// the channel (its notification level) and a mute for a while. The service keeps both.
Menu {
    id: menu
    required property QtObject preferences
    property string channelId
    property string channelName

    objectName: "channelMenu"
    width: 240

    function openFor(id, name, item, x, y) {
        channelId = id
        channelName = name
        popup(item, x, y)
    }

    background: Rectangle {
        implicitWidth: 240
        radius: 8
        color: Theme.surfaceRaised
        border.color: Theme.border
    }
    delegate: ChannelMenuItem {}

    ChannelMenuItem {
        text: i18n.t("channelSidebar.notifications.label")
        enabled: false
        heading: true
    }
    Repeater {
        model: menu.preferences.channelLevels()
        delegate: ChannelMenuItem {
            required property string modelData
            objectName: "channelLevel:" + modelData
            text: i18n.t("channelSidebar.notifications." + modelData)
            onTriggered: menu.preferences.setChannelLevel(menu.channelId, modelData)
        }
    }
    MenuSeparator {
        contentItem: Rectangle { implicitHeight: 1; color: Theme.border }
    }
    Menu {
        id: muteMenu
        objectName: "channelMuteMenu"
        title: i18n.t("channelSidebar.muteSubmenu.label")
        width: 220
        background: Rectangle {
            implicitWidth: 220
            radius: 8
            color: Theme.surfaceRaised
            border.color: Theme.border
        }
        Repeater {
            model: menu.preferences.muteDurations()
            delegate: ChannelMenuItem {
                required property string modelData
                objectName: "channelMute:" + modelData
                text: i18n.t("channelSidebar.muteSubmenu." + modelData)
                onTriggered: menu.preferences.muteChannel(menu.channelId, modelData)
            }
        }
    }

    component ChannelMenuItem: MenuItem {
        id: item
        property bool heading: false
        implicitHeight: heading ? 26 : 32
        Accessible.name: text
        contentItem: Text {
            leftPadding: 4
            verticalAlignment: Text.AlignVCenter
            text: item.text
            textFormat: Text.PlainText
            color: item.heading ? Theme.textMuted : Theme.text
            font.pixelSize: item.heading ? 11 : 13
            font.weight: item.heading ? Font.Bold : Font.Normal
        }
        background: Rectangle {
            radius: 6
            color: item.highlighted && !item.heading ? Theme.surface : "transparent"
            border.width: item.visualFocus ? 2 : 0
            border.color: Theme.focusRing
        }
    }
}
