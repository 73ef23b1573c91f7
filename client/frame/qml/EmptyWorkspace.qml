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

    // The "empty.addServer" button joins here with the create-or-join window.
}
