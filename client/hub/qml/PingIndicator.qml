import QtQuick
import QtQuick.Controls.Basic
import Zephrin.Ui

// Four bars for the hub's round trip. The tooltip texts are fixed and do not follow the language.
Item {
    id: indicator
    // The session's ConnectionStore.
    required property QtObject store
    // Shows the tooltip without hovering (screenshots).
    property bool tooltipShown: hover.hovered

    readonly property int bars: store ? store.pingBars : 0
    readonly property string look: store ? store.pingLook : "neutral"
    readonly property color litColor: look === "offline" ? Theme.danger : (look === "online" ? "#3ba55d" : Theme.textMuted)

    objectName: "pingIndicator"
    implicitWidth: row.implicitWidth + 8
    implicitHeight: 22
    Accessible.role: Accessible.Indicator
    Accessible.name: store ? store.pingTooltip : "Ping"

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 2
        Repeater {
            model: [5, 8, 11, 14]
            Rectangle {
                required property int index
                required property int modelData
                anchors.bottom: parent.bottom
                width: 3
                height: modelData
                radius: 1
                color: index < indicator.bars ? indicator.litColor : Theme.border
            }
        }
    }

    HoverHandler { id: hover }

    ToolTip {
        id: tooltip
        objectName: "pingTooltip"
        visible: indicator.tooltipShown
        text: indicator.store ? indicator.store.pingTooltip : "Ping"
        delay: 300
        contentItem: Text {
            text: tooltip.text
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
        background: Rectangle {
            color: Theme.titleBar
            border.color: Theme.border
            radius: 6
        }
    }
}
