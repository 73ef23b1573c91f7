import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zephrin.Frame
import Zephrin.Ui

// Jump to a server, channel or conversation by name. Up and Down move the highlight, Enter
// opens it, Escape or a click outside closes.
ModalLayer {
    id: overlay
    required property QtObject switcher

    objectName: "quickSwitcher"
    open: switcher.open
    name: i18n.t("quickSwitcher.placeholder")
    initialFocus: field
    onCloseRequested: switcher.close()

    function kindLabel(kind) {
        return i18n.t("quickSwitcher.kind." + kind)
    }
    function icon(kind, channelType) {
        if (kind === "server") return "▣"
        if (kind === "conversation") return "@"
        return channelType === "voice" ? "◉" : "#"
    }

    Rectangle {
        id: card
        objectName: "quickSwitcherCard"
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.max(24, parent.height * 0.14)
        width: Math.min(parent.width - 48, 620)
        height: column.implicitHeight + 24
        radius: 12
        color: Theme.surface
        border.color: Theme.border
        MouseArea { anchors.fill: parent }

        ColumnLayout {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 12
            spacing: 8

            InputField {
                id: field
                objectName: "quickSwitcherField"
                Layout.fillWidth: true
                placeholderText: i18n.t("quickSwitcher.placeholder")
                text: overlay.switcher.query
                onTextEdited: overlay.switcher.query = text
                Keys.onDownPressed: overlay.switcher.moveHighlight(1)
                Keys.onUpPressed: overlay.switcher.moveHighlight(-1)
                Keys.onReturnPressed: overlay.switcher.activateHighlighted()
                Keys.onEnterPressed: overlay.switcher.activateHighlighted()
                // Focus stays in the field: the highlighted result is read as its description, so
                // moving the highlight with Up and Down is announced.
                Accessible.description: results.currentItem ? results.currentItem.Accessible.name : ""
            }

            ListView {
                id: results
                objectName: "quickSwitcherResults"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(contentHeight, 44 * 8)
                visible: count > 0
                clip: true
                model: overlay.switcher
                currentIndex: overlay.switcher.highlightedIndex
                highlightMoveDuration: 0
                Accessible.role: Accessible.List
                Accessible.name: i18n.t("quickSwitcher.placeholder")
                delegate: ItemDelegate {
                    id: row
                    required property int index
                    required property string kind
                    required property string name
                    required property string detail
                    required property string channelType
                    readonly property bool highlightedRow: index === overlay.switcher.highlightedIndex
                    width: ListView.view.width
                    height: 44
                    hoverEnabled: true
                    focusPolicy: Qt.NoFocus
                    Accessible.role: Accessible.ListItem
                    // "general, Zephrin Community, Channel": a channel says its server too.
                    Accessible.name: name + (detail.length > 0 ? ", " + detail : "") + ", " + overlay.kindLabel(kind)
                    Accessible.selected: highlightedRow
                    onHoveredChanged: if (hovered) overlay.switcher.highlightedIndex = index
                    onClicked: overlay.switcher.activate(index)
                    background: Rectangle {
                        radius: 8
                        color: row.highlightedRow ? Theme.surfaceRaised : "transparent"
                        border.width: row.highlightedRow ? 1 : 0
                        border.color: Theme.focusRing
                    }
                    contentItem: RowLayout {
                        spacing: 10
                        Label {
                            Layout.preferredWidth: 22
                            horizontalAlignment: Text.AlignHCenter
                            text: overlay.icon(row.kind, row.channelType)
                            color: Theme.textMuted
                            font.pixelSize: 15
                        }
                        Label {
                            Layout.maximumWidth: row.availableWidth * 0.55
                            text: row.name
                            textFormat: Text.PlainText
                            color: Theme.text
                            font.pixelSize: 14
                            elide: Text.ElideRight
                        }
                        Label {
                            Layout.fillWidth: true
                            text: row.detail
                            textFormat: Text.PlainText
                            color: Theme.textMuted
                            font.pixelSize: 12
                            elide: Text.ElideRight
                        }
                        Label {
                            text: overlay.kindLabel(row.kind)
                            color: Theme.accent
                            font.pixelSize: 11
                            font.weight: Font.Bold
                        }
                    }
                }
            }

            Label {
                objectName: "quickSwitcherEmpty"
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                visible: results.count === 0
                horizontalAlignment: Text.AlignHCenter
                text: i18n.t("quickSwitcher.empty")
                color: Theme.textMuted
                font.pixelSize: 13
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: Theme.border
            }
            RowLayout {
                spacing: 16
                Hint { keys: "↑ ↓"; label: i18n.t("quickSwitcher.navigate") }
                Hint { keys: "Enter"; label: i18n.t("quickSwitcher.open") }
                Hint { keys: "Esc"; label: i18n.t("quickSwitcher.close") }
            }
        }
    }

    component Hint: RowLayout {
        id: hint
        property string keys
        property string label
        spacing: 6
        Rectangle {
            implicitWidth: keyText.implicitWidth + 12
            implicitHeight: 20
            radius: 4
            color: Theme.surfaceRaised
            border.color: Theme.border
            Text {
                id: keyText
                anchors.centerIn: parent
                text: hint.keys
                color: Theme.text
                font.pixelSize: 11
            }
        }
        Text {
            text: hint.label
            color: Theme.textMuted
            font.pixelSize: 11
        }
    }
}
