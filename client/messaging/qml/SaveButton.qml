import QtQuick
import QtQuick.Controls.Basic
import Zephrin.Ui

// Saves one attachment to disk; says "Saving..." and waits while that runs.
SecondaryButton {
    id: button
    required property QtObject access
    required property var attachment
    required property string channelId
    required property string messageId
    readonly property bool saving: access.saving.indexOf(attachment.id) >= 0

    objectName: "saveAttachmentButton"
    text: saving ? i18n.t("chat.savingFile") : i18n.t("common.save")
    enabled: !saving
    Accessible.name: text + " " + attachment.fileName
    onClicked: access.save(channelId, messageId, attachment.id, attachment.fileName)
}
