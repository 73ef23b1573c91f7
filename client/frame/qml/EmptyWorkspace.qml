import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zephrin.Frame
import Zephrin.Ui

// The centre when the user belongs to no server yet.
EmptyState {
    objectName: "emptyWorkspace"
    kicker: i18n.t("empty.kicker")
    mark: "+"
    title: i18n.t("empty.title")
    body: i18n.t("empty.body")

    PrimaryButton {
        objectName: "emptyAddServer"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 12
        leftPadding: 22
        rightPadding: 22
        text: i18n.t("empty.addServer")
        // The create-or-join window opens from here once it exists.
        onClicked: {}
    }
}
