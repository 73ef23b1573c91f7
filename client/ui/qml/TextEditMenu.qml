import QtQuick
import QtQuick.Controls.Basic

// The edit menu of text inputs: the only place that offers a context menu.
Menu {
    id: menu
    required property Item target
    readonly property bool english: typeof i18n !== "undefined" && i18n.locale === "en"

    function openAt(position) {
        menu.popup(menu.target, position.x, position.y)
    }

    MenuItem {
        objectName: "editMenuCut"
        text: menu.english ? "Cut" : "Kes"
        enabled: menu.target.selectedText.length > 0 && !menu.target.readOnly
        onTriggered: menu.target.cut()
    }
    MenuItem {
        objectName: "editMenuCopy"
        text: menu.english ? "Copy" : "Kopyala"
        enabled: menu.target.selectedText.length > 0 && menu.target.echoMode !== TextInput.Password
        onTriggered: menu.target.copy()
    }
    MenuItem {
        objectName: "editMenuPaste"
        text: menu.english ? "Paste" : "Yapıştır"
        enabled: menu.target.canPaste && !menu.target.readOnly
        onTriggered: menu.target.paste()
    }
    MenuSeparator {}
    MenuItem {
        objectName: "editMenuSelectAll"
        text: menu.english ? "Select All" : "Tümünü Seç"
        enabled: menu.target.length > 0
        onTriggered: menu.target.selectAll()
    }
}
