import QtQuick
import QtQuick.Controls.Basic
import Zephrin.Ui

// The secondary-click menu of an image: Save. It closes on a press outside and on Escape; being
// modal, it holds the timeline still while open rather than float over a row that scrolled away.
Menu {
    id: menu
    signal saveRequested()

    objectName: "mediaMenu"
    modal: true
    dim: false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside | Popup.CloseOnPressOutsideParent
    MenuItem {
        text: i18n.t("common.save")
        onTriggered: menu.saveRequested()
    }
}
